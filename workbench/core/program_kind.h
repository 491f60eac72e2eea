#pragma once
// Whether a program is a console program (it should run inside a terminal emulator when the
// user starts it) or a graphical one (it opens its own windows). A script is a console
// program; an ELF executable is one unless its own dynamic section needs a library of a
// window system or toolkit.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace mrv {

enum class ProgramKind {
  Console,    ///< a script, a static executable, or one that needs no GUI library
  Graphical,  ///< an executable whose dynamic section needs a GUI library
  Unknown,    ///< unreadable, or neither a script nor a well-formed ELF file
};

/// Reads up to size bytes of the image at offset; fewer (or none) at its end.
using ImageReader = std::function<std::string(uint64_t offset, size_t size)>;

/// The kind of the program image that read gives. Reads only the headers, the dynamic
/// segment and the names it needs; every offset and size in the image is checked.
ProgramKind ClassifyProgramImage(const ImageReader& read);
/// The same over a file (links followed).
ProgramKind ClassifyProgramFile(const std::string& path);
/// The same over bytes in memory.
ProgramKind ClassifyProgramBytes(std::string_view bytes);

/// True for the shared-object name of a window-system or toolkit library (libX11, libxcb,
/// libwayland-client, libgtk, a libQt…Gui, libSDL).
bool IsGuiLibrary(std::string_view soname);

}  // namespace mrv
