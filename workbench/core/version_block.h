#pragma once
// The workbench's version block: the strings of the build's version header, kept in one byte
// block and queried by the names of a version resource.

#include <optional>
#include <string>
#include <string_view>

namespace mrv {

/// The block of the strings that the build's version header gives the workbench: for each,
/// "\StringFileInfo\041103A4\" and the name, a NUL, the value, a NUL.
std::string ProgramVersionBlock();

/// The value block holds under sub_block ("\StringFileInfo\041103A4\" and a name; compared
/// case-blind), or nothing. A zero-filled block holds nothing.
std::optional<std::string> QueryVersionBlock(std::string_view block, std::string_view sub_block);

}  // namespace mrv
