#pragma once
// Quoting of command-line texts and its inverse, the command-line splitter. Shared by the
// workbench, which builds command lines, and the console tools, which take them apart.

#include <string>
#include <string_view>
#include <vector>

namespace mrv {

/// The text enclosed in double quotes with every double quote inside it doubled.
std::string QuoteText(std::string_view text);

/// Splits a command line into arguments, the inverse of QuoteText: blanks and tabs separate
/// arguments; a double quote opens or closes a quoted run inside which blanks and tabs are
/// ordinary; inside a quoted run a doubled double quote stands for one double quote. Quoted
/// runs and plain text next to each other join into one argument ("a"b is ab); an empty quoted
/// run is an empty argument. A line without double quotes is split at blanks and tabs, nothing
/// else changed. An unclosed quote runs to the end of the line.
std::vector<std::string> SplitCommandLine(std::string_view line);

}  // namespace mrv
