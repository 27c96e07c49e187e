// The installer's version text (the project's, from the configured version header) and
// the short program name its texts use.
#pragma once

#include "platform/version.h"

#define INSTALL_VERSION NORV_VERSION
#define INSTALL_PROGRAM "NORV"
