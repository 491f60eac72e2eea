#pragma once
// The one error type of the workbench: an action that does not handle a failure itself throws
// it, and the handler boundary shows its message through the general error report.

#include <stdexcept>
#include <string>

namespace mrv {

/// A failure that abandons the current action. what() is the message text shown to the user
/// (code-page bytes), worded as the user sees it.
class MrvError : public std::runtime_error {
 public:
  explicit MrvError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace mrv
