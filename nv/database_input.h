// Reading a compiled database for nv: the one decoder, with its reason for a refusal
// said as "nv: FILE: REASON".
#pragma once
#include <string>

#include "compiler/database_reader.h"

// The prefix, header, grade table and question index of the database at path (the
// texts stay in the file). False after the message.
bool nv_read_database_front(const std::string& path, QuizDatabase& db);
