// The installer's version text (the project's, "5.30") and the short program name its
// texts use.
#pragma once

#include "winlib/platform/version.h"

#define INSTALL_VERSION NORV_VERSION
#define INSTALL_PROGRAM "NORV"
