#pragma once
// Whole-file replacement that never leaves a torn file: a crash or a full disk leaves either
// the old contents or the new ones.

#include <string>
#include <string_view>
#include <vector>

namespace mrv {

/// Replaces the file at path with bytes: an unnamed temporary file in the same folder
/// (O_TMPFILE; a named one, O_EXCL, where the file system has none), close-on-exec and locked
/// while it has a name, every byte written and checked, fsync, close checked, rename over the
/// target, fsync of the folder. A symbolic link is followed: the file it names is replaced and
/// the link stays. Temporary files of the target that a killed writer left are removed first
/// (never one that a live writer holds). The old file's mode is kept (0666 less umask for a
/// new file). On any failure the temporary file is removed, the old file is untouched, and
/// false is returned with errno set to the cause.
bool WriteFileAtomic(const std::string& path, std::string_view bytes);
/// The same with the bytes given as consecutive pieces, written one after the other (a large
/// text kept in chunks is written without assembling it first).
bool WriteFileAtomic(const std::string& path, const std::vector<std::string_view>& pieces);

/// Reads a whole file. Returns false (errno set) when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& out);

}  // namespace mrv
