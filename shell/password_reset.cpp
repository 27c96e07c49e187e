#include "shell/password_reset.h"

void check_password_reset(const char* database_name) {
    // The comparison with the reset code comes with the password operations.
    (void)database_name;
}
