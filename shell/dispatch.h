// The commands of the menu bar, performed by their CommandId.
#pragma once

// True while a compiled database is open (a quiz is in progress).
bool quiz_in_progress();

// Performs the command with the given number; numbers that name no command do
// nothing. While a quiz is in progress, Shell To DOS and the Utilities commands are
// refused with a message box.
void dispatch_command(int id);
