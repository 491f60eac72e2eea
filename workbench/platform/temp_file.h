#pragma once
// The temporary folder and the reserved temporary file of a run.

#include <string>

namespace mrv {

/// The user's temporary folder as this platform reports it: $TMPDIR when it names an existing
/// folder by an absolute path, else /tmp; without a trailing slash.
std::string TempFolder();

/// Creates an empty file with a unique name starting with prefix in folder (mode 0600, as
/// mkstemp makes it) and returns its full path; "" when it cannot be created (errno set).
std::string CreateTempFile(const std::string& folder, const std::string& prefix = "MRV");

}  // namespace mrv
