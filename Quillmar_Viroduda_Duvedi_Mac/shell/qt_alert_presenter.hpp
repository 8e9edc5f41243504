#pragma once
// The shell's alert as a Qt message box.

#include "alert_presenter.hpp"
#include "core_data_logger.hpp"

namespace quillmar {

class QtAlertPresenter final : public AlertPresenter {
  public:
    explicit QtAlertPresenter(LoggerProtocol& logger = Logger());

    // The title is the box's text and window title, the message its informative text, both
    // shown as plain text; OK only; on top and activated; blocks in exec().
    void presentAlert(AlertStyle style, const std::string& title,
                      const std::string& message) override;

  private:
    LoggerProtocol& logger_;
};

}  // namespace quillmar
