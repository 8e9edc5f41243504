/*
 * One rounded row per credential field: a pen button, the field's label over its value, and an eye
 * button for fields whose title contains "password". The pen hands the field's plain value to
 * InputManager for typing. The eye flips isPasswordVisible_, and showValue then redraws the value
 * and the eye's icon. A null eye_ marks a field that is never masked.
 */
#include "credential_field_row_view.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "credential_list_icons.hpp"
#include "input_manager.hpp"
#include "unicode_text.hpp"

namespace quillmar::views {

CredentialFieldRowView::CredentialFieldRowView(FieldItem field, const std::string& label,
                                               ThemeManager& theme, LoggerProtocol& logger,
                                               QWidget* parent)
    : RoundedBox(theme.colors.whiteBodyffffff, theme.colors.borderColor, 12, parent),
      field_(std::move(field)),
      theme_(theme),
      logger_(logger),
      pen_(makeIconButton(QStringLiteral("pen-nib"), this)),
      value_(new QLabel(this)) {
    setObjectName(QStringLiteral("fieldRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    pen_->setObjectName(QStringLiteral("penButton"));
    connect(pen_, &QToolButton::clicked, this, [this] { storeFieldForTyping(); });
    row->addWidget(pen_);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = new QLabel(QString::fromStdString(label), this);
    title->setObjectName(QStringLiteral("fieldLabel"));
    title->setTextFormat(Qt::PlainText);  // a stored key is shown as written, never as markup
    title->setFont(theme.fonts.caption);
    title->setStyleSheet(colourStyle(theme.colors.grayBody6e737c));
    value_->setObjectName(QStringLiteral("fieldValue"));
    value_->setFont(theme.fonts.body);
    value_->setStyleSheet(colourStyle(theme.colors.blackBody14142b));
    value_->setTextFormat(Qt::PlainText);
    // An ignored horizontal size hint keeps a long label or value from widening the row; the text
    // is clipped instead.
    value_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title);
    texts->addWidget(value_);
    row->addLayout(texts, 1);

    // eye_ has to exist before the showValue call below, which masks the value only when there is
    // an eye button.
    if (isPasswordTitle(field_.title)) {
        eye_ = makeSymbolButton(Symbol::eye, theme.colors.grayBody6e737c, this);
        eye_->setObjectName(QStringLiteral("revealButton"));
        connect(eye_, &QToolButton::clicked, this, [this] { togglePasswordVisibility(); });
        row->addWidget(eye_);
    }
    // The row starts masked for password fields, since isPasswordVisible_ begins false.
    showValue();
}

bool CredentialFieldRowView::isPasswordTitle(const std::string& title) {
    // The match ignores case and finds the word anywhere in the title, so "Wi-Fi Password" or
    // "PASSWORD2" both count as password fields.
    return unicodeLowercased(title).find("password") != std::string::npos;
}

void CredentialFieldRowView::storeFieldForTyping() {
    InputManager::shared().keepForTyping(field_.data);  // the plain value, also when masked
    logger_.info("Text stored for typing");
}

void CredentialFieldRowView::togglePasswordVisibility() {
    isPasswordVisible_ = !isPasswordVisible_;
    showValue();
}

void CredentialFieldRowView::showValue() {
    // Without an eye button the value is always shown in plain text.
    const bool masked = eye_ != nullptr && !isPasswordVisible_;
    value_->setText(masked ? QString::fromUtf8(kMask) : QString::fromStdString(field_.data));
    if (eye_ != nullptr) {
        // The eye shows the slashed icon while the password is visible, so it marks what a click
        // will do.
        setSymbol(*eye_, isPasswordVisible_ ? Symbol::eyeSlash : Symbol::eye,
                  theme_.colors.grayBody6e737c);
    }
}

}  // namespace quillmar::views
