// The installer's version text, "%d.%02d" of 5 and 30, and the short program name its
// texts use.
#pragma once

#define INSTALL_VERSION "5.30"
#define INSTALL_PROGRAM "NORV"
