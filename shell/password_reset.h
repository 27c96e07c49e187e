// The password reset from the command line: a database name that, reversed, is the
// installation's reset code clears the password and ends the program with status 0.
#pragma once

// Called at start-up with the database name given on the command line, before the
// screen is set up. Returns only when the name is not the reset code.
void check_password_reset(const char* database_name);
