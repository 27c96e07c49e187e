// The directory prompt of the configuration file: asked for when NORV.CFG is found
// nowhere and a terminal is in use.
#pragma once
#include <string>

// A framed one-line window, centred, titled with the prompt, holding a 64-character
// directory field (directory is its text on entry and the typed text on return).
// False when the user leaves with Esc or with an empty field.
bool ask_config_directory(const char* prompt, const char* help_topic, std::string& directory);

// Makes ask_config_directory the configuration file's directory prompt.
void install_config_directory_prompt();
