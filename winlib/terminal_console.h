// The terminal backend's own controls (the backend itself is terminal_console in
// console.h).
#pragma once

// The file descriptors the terminal backend reads keys from and draws to when it
// next starts; standard input and output unless set (-1 puts a standard one back).
// A test runs the backend on a pseudo-terminal this way.
void terminal_console_use_fds(int in_fd, int out_fd);
