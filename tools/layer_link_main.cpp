// The program of the link check: it links one whole library against exactly the
// libraries it names (tools/layers.cmake); it is built, never run.
int main() { return 0; }
