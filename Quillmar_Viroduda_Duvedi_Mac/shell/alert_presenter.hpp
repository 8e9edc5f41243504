#pragma once
// The shell's modal alert: the menu commands report every outcome through it.

#include <string>

namespace quillmar {

// Informational for confirmations and notices, warning for failures.
enum class AlertStyle { informational, warning };

class AlertPresenter {
  public:
    virtual ~AlertPresenter() = default;

    // Shows `title` and `message` with a single OK button and returns once it is dismissed.
    // Main thread only.
    virtual void presentAlert(AlertStyle style, const std::string& title,
                              const std::string& message) = 0;
};

}  // namespace quillmar
