// The sanitizer build's default options, linked into every program of that build, so
// that the programs the tests start (norv under tmux, helpbuild, the package's
// compile) behave as the test programs do: the first finding ends the program with
// its report. ASAN_OPTIONS and UBSAN_OPTIONS in the environment still apply on top.
extern "C" {

const char* __asan_default_options() {
    return "halt_on_error=1:detect_leaks=1:strict_string_checks=1:check_initialization_order=1";
}

const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

}
