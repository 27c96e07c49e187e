// The removal of files that only earlier editions had, in the directories of earlier
// copies, each after a Y/N/A/Q question.
#pragma once
#include <string>
#include <vector>

// The names of the earlier-edition list that the package does not ship, in list order.
std::vector<std::string> removal_candidates();
// Asks about (or, after A, deletes without asking) every candidate file found, name by
// name and, for each name, directory by directory. Q ends the removal.
void remove_earlier_files();
