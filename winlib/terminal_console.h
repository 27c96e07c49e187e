// The terminal backend's own controls (the backend itself is terminal_console in
// console.h).
#pragma once
#include <string>

// The file descriptors the terminal backend reads keys from and draws to when it
// next starts; standard input and output unless set (-1 puts a standard one back).
// A test runs the backend on a pseudo-terminal this way.
void terminal_console_use_fds(int in_fd, int out_fd);

// The line that refuses the terminal on out_fd, or "" when the screen can be shown
// there: TERM must be set, known to terminfo, and able to place the cursor. A
// refusal names TERM and what would serve ("norv: the terminal "dumb" cannot place
// the cursor; run norv in a terminal such as xterm, tmux or the Linux console").
std::string terminal_refusal(int out_fd);

