#pragma once
// The result tables of a run, comma-separated text with CR LF line ends:
//  - the run's results table (one per run, or one shared batch file): a
//    preamble with the scenario and the grid's hectares, a header, then one
//    line per output area and summary row with the written columns;
//  - the long-format master table that every run of the simulation appends
//    to: one line per area, row and column.
// Save_CSV_File (a member of the simulation) writes both at the end of a
// completed run and records them in the run record of a plain run.
//
// Numbers are written with a point whatever the locale. Every text field is
// in double quotes with its own quotes doubled, so that a description or a
// series name never shifts the columns; line breaks inside user text become
// blanks so that every table line stays one line.
#include <cstdint>
#include <string>
#include <string_view>

namespace quelm {

// A table value: fixed notation with 4 decimals, right-aligned in at least 10
// characters ("    1.5000", "-9999.0000"). Negative zero prints as zero.
std::string CsvNumber(double Value);

// Text with its quotes doubled and its line breaks made blanks, for use
// inside double quotes; CsvQuoted adds the quotes.
std::string CsvEscaped(std::string_view Text);
std::string CsvQuoted(std::string_view Text);

// A field written bare unless it holds a comma, a quote or a line break; then
// it is quoted as CsvQuoted does.
std::string CsvBareOrQuoted(std::string_view Text);

// The number of columns both tables write for N categories: up to the
// greenhouse-gas column (N + 10 columns), or up to the last road column
// (N + 21) when the simulation has road layers.
int32_t WrittenColumnCount(int32_t NCats, bool HasRoads);

// Writes Text to FileN. A new file is written under a temporary name beside
// FileN and renamed over it only when complete; an appended file that could
// not take the whole text is cut back to its old length. Raises a SaveError
// naming the file and the reason on failure, leaving FileN as it was.
void WriteTextFileWhole(const std::string& FileN, const std::string& Text, bool Append);

// Appends Lines to the table FileN, which an empty table or one not there
// yet gets with Header first. Runs that append at once take turns under the
// file's lock and write in one write, so they give one header, first, and
// whole lines. A SaveError naming the file and the reason on failure, the
// table left as it was.
void AppendTableLines(const std::string& FileN, const std::string& Header, const std::string& Lines);

}  // namespace quelm
