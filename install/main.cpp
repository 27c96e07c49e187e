// install: copies the package from its directory to a directory of the user's choice,
// finds earlier copies on the local fixed disks, offers to remove files that only
// earlier editions had and writes update.sh to recompile their quiz definitions.
// It reads no arguments; exit status 0 completed, 1 stopped by the user, a missing
// package file or lack of memory, 2 no disk, too little room, a failed copy or no
// update.sh.
#include "install/installer.h"
#include "install/terminal.h"

int main() {
    if (!terminal_console_open()) return 1;
    run_installer();
}
