// The shell as the quiz run's host: the QuizHost record (main window, menu selector,
// name prompts, the menu clock during long steps) and the idle handler that keeps the
// quiz clock and the status line going.
#pragma once

// Installs the shell's QuizHost record.
void install_quiz_host();

// The idle handler of the interactive program: the quiz's (quiz_idle: the clock's
// tick), then the status line in the main window's border. 0 from the moment the
// quiz's time ran out until the quiz is ended: every wait then ends at once.
int shell_idle();
