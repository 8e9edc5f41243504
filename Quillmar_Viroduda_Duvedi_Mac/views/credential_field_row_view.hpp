#pragma once
// One decoded field of an expanded credential row: the pen (keeps the plain value for typing
// into the next application the user clicks), the label and the value, and for a password the
// eye that reveals it. A password shows eight bullets until revealed; the reveal lives as long
// as this row.

#include <QLabel>
#include <QToolButton>
#include <functional>
#include <string>

#include "field_sets.hpp"
#include "logger_protocol.hpp"
#include "rounded_box.hpp"
#include "theme_manager.hpp"

namespace quillmar::views {

class CredentialFieldRowView : public RoundedBox {
  public:
    static constexpr const char* kMask = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";

    CredentialFieldRowView(FieldItem field, const std::string& label, ThemeManager& theme,
                           LoggerProtocol& logger, QWidget* parent = nullptr);

    // A title holding "password" in any letter case.
    static bool isPasswordTitle(const std::string& title);

    void storeFieldForTyping();
    void togglePasswordVisibility();

    const FieldItem& field() const { return field_; }
    bool isPasswordVisible() const { return isPasswordVisible_; }
    QToolButton* penButton() const { return pen_; }
    QToolButton* eyeButton() const { return eye_; }
    QLabel* valueLabel() const { return value_; }

  private:
    void showValue();

    FieldItem field_;
    ThemeManager& theme_;
    LoggerProtocol& logger_;
    bool isPasswordVisible_ = false;
    QToolButton* pen_;
    QLabel* value_;
    QToolButton* eye_ = nullptr;
};

}  // namespace quillmar::views
