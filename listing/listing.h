// The database listing: a compiled quiz written out for people (the List Compiled Quiz
// utility, and command-line tools): its parameters, its grade table, and every
// question with its source line, settings, weight, text, accepted answers and help.
//
// Lines are at most 78 characters (a longer value, such as a 78-character title after
// its label, makes its line longer; banners are always 78 wide):
//   "<title line> Database Listing", "<heading line>", an empty line;
//   banner " Database Parameters " (fill '*'), an empty line, then labelled lines
//   (label left-aligned in 20): Database Name, Database File, Score Filename, Score
//   File Options, Answer Length, Total Questions, Total Weight, Time Limit, Mode Lock,
//   Clear Command, Answer Display, Source Lines, Letter Grades; the grade table in four
//   columns filled column by column (seven entries: 1 3 5 7 / 2 4 6); an empty line;
//   per question: banner " Question n " ('*'), Source Line, Presentation, Punctuation,
//   Point Weight with its share ("(12.50%)", "(12.50% of subset)" for a compile-time
//   subset, " (percentage determined dynamically)" for a run-time one; a question of
//   weight 0 has the share 0.00), banner " Question Text " ('-') and the text, banner
//   " Answer List " ('-') and the answers, and only when the question has help, banner
//   " Help Text " ('-') and the help lines;
//   banner " End " ('*').
// The database is read through the loader (data/database.h); its failures are
// the loader's messages. Texts are in the PC character set; the writer makes UTF-8.
#pragma once
#include <string>

#include "formats/database_format.h"
#include "platform/text_writer.h"

struct ListingHeading {
    const char* title_line;     // "Norvane V" and the version
    const char* heading_line;   // the program's second heading line
};

// Lists the database named (".NV" is put in place of its extension) into out. tick,
// when given, is called every 16 questions (the menu clock). False when the database
// could not be opened (nothing is written then). The database is closed afterwards.
bool write_listing(const char* database_name, const ListingHeading& heading, TextWriter& out,
                   void (*tick)());

// The text centred in 78 characters of fill, and a line feed.
std::string make_banner_line(const std::string& text, char fill);
// The grade table's lines separated by line feeds; the last one has none (the caller ends it).
// "" without entries.
std::string grade_table_lines(const GradeEntry* grades, int count);
