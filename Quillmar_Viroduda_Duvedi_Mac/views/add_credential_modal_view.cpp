/*
 * Builds the add-credential form inside a modal card and keeps its Save button in step with both
 * the typed fields and the model's state. Edits to the address re-check it and edits to the
 * password re-rate it, and every edit ends in refreshButtons, which reads the fields again.
 * Subscriptions to model publishers re-run refreshButtons or show the model's error. The first
 * show clears old errors, prefills the address and rates the password. Save checks the model's
 * conditions, sets isSubmitting_, and hands the credential to the model. Its one answer comes back
 * on the main queue and goes to applyAddCredentialResult only if the form still exists.
 */
#include "add_credential_modal_view.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

#include "button_styles.hpp"
#include "icon_cache.hpp"
#include "modal_parts.hpp"
#include "password_strength.hpp"
#include "view_subscriptions.hpp"
#include "website_address.hpp"

namespace quillmar::views {

namespace {

// Reads a field as a standard string, the type the form helpers take, so each call sees the text
// as it is now.
std::string text(const QLineEdit& field) {
    return field.text().toStdString();
}

QString toQString(const std::string& value) {
    return QString::fromStdString(value);
}

// The field is frameless and transparent because the outlined box from makeInputBox draws the
// border and background. It has no parent until a layout takes it.
QLineEdit* makeField(const QString& placeholder, const ThemeManager& theme) {
    auto* field = new QLineEdit;
    field->setFrame(false);
    field->setFont(theme.fonts.body);
    field->setPlaceholderText(placeholder);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; }")
                             .arg(theme.colors.blackBody14142b.name()));
    return field;
}

// The 44 px outlined box around a field (and, for the password, its eye button).
QWidget* makeInputBox(const ThemeManager& theme, QWidget* field, QWidget* trailing = nullptr) {
    // The field gets stretch 1, so a trailing button such as the eye keeps its own size at the
    // right edge, inside the 12 px side margins.
    auto* box = new BorderedBox(theme.colors.whiteBodyffffff, theme.colors.borderColor, 12);
    box->setFixedHeight(44);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->addWidget(field, 1);
    if (trailing) {
        layout->addWidget(trailing);
    }
    return box;
}

// Returns the section's layout so that callers can add rows under the box, as the constructor does
// for the address error and the strength row.
QVBoxLayout* addSection(QVBoxLayout& group, const QString& label, const ThemeManager& theme,
                        QWidget* box) {
    auto* section = new QVBoxLayout;
    section->setSpacing(6);
    section->addWidget(makeText(label, theme.fonts.subheadline, theme.colors.blackBody14142b));
    section->addWidget(box);
    group.addLayout(section);
    return section;
}

// Weak maps to kErrorRed, medium to yellow1 and strong to successGreen. None breaks out of the
// switch and falls through to the theme gray.
QColor strengthColor(PasswordStrength strength, const ThemeManager& theme) {
    switch (strength) {
        case PasswordStrength::strong:
            return theme.colors.successGreen;
        case PasswordStrength::medium:
            return theme.colors.yellow1;
        case PasswordStrength::weak:
            return kErrorRed;
        case PasswordStrength::none:
            break;
    }
    return theme.colors.grayBody6e737c;
}

}  // namespace

AddCredentialModalView::AddCredentialModalView(const ViewEnvironment& environment,
                                               ThemeManager& theme, QWidget* parent)
    : ModalCard(theme, parent),
      environment_(environment),
      theme_(theme),
      serviceName_(makeField(QObject::tr("Enter Service Name"), theme)),
      url_(makeField(QStringLiteral("https://www.example.com/login"), theme)),
      username_(makeField(QObject::tr("Enter Username"), theme)),
      password_(makeField(QStringLiteral("**********"), theme)),
      eye_(new QToolButton),
      websiteError_(makeText({}, theme.fonts.caption, kErrorRed)),
      // The platform gray until the form appears, then the theme's.
      strength_(makeText({}, theme.fonts.caption, QColor(Qt::gray))),
      generate_(new QPushButton(QObject::tr("Generate Password"))),
      cancel_(new QPushButton(QObject::tr("Cancel"))),
      save_(new QPushButton(QObject::tr("Save"))),
      error_(makeText({}, theme.fonts.caption, kErrorRed)) {
    // The password starts masked; togglePasswordVisibility flips it.
    password_->setEchoMode(QLineEdit::Password);
    eye_->setObjectName(QStringLiteral("eyeButton"));
    eye_->setIcon(QIcon(iconPixmap(QStringLiteral("eye-icn"), QSize(16, 16), devicePixelRatioF())));
    eye_->setIconSize(QSize(16, 16));
    // With no focus, clicking the eye leaves the cursor in the password field.
    eye_->setFocusPolicy(Qt::NoFocus);
    eye_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));

    QVBoxLayout* card = contentLayout();
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(0);
    card->addWidget(makeHeader(QObject::tr("Add New Credential"), theme, 20, 12));

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* group = new QVBoxLayout;
    group->setContentsMargins(24, 8, 24, 0);
    group->setSpacing(16);
    addSection(*group, QObject::tr("Service Name"), theme, makeInputBox(theme, serviceName_));
    // The address error label sits in the same section, directly under the address box.
    addSection(*group, QObject::tr("Webpage sign in URL"), theme, makeInputBox(theme, url_))
        ->addWidget(websiteError_);
    addSection(*group, QObject::tr("Username"), theme, makeInputBox(theme, username_));
    auto* strengthRow = new QHBoxLayout;
    strengthRow->addWidget(strength_);
    strengthRow->addStretch(1);
    generate_->setFlat(true);
    generate_->setFont(theme.fonts.caption);
    generate_->setCursor(Qt::PointingHandCursor);
    generate_->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }")
            .arg(theme.colors.bluePrimary1f62ff.name()));
    strengthRow->addWidget(generate_);
    // The strength label and the generator share a row under the password box, with a stretch
    // keeping them at opposite ends.
    addSection(*group, QObject::tr("Password"), theme, makeInputBox(theme, password_, eye_))
        ->addLayout(strengthRow);
    column->addLayout(group);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(
        QStringLiteral("background: %1; border: none;").arg(theme.colors.gray2.name()));
    column->addSpacing(20);
    column->addWidget(divider);
    column->addSpacing(12);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 0, 24, 24);
    buttons->setSpacing(12);
    SecondaryButtonStyle::apply(*cancel_, theme);
    PrimaryButtonStyle::apply(*save_, theme);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    column->addLayout(buttons);

    // Wrapping lets a long model message grow downward instead of widening the card.
    error_->setWordWrap(true);
    error_->setContentsMargins(24, 0, 24, 12);
    column->addWidget(error_);
    column->addStretch(1);
    card->addWidget(makeScrollBody(body), 1);

    // Both error labels start hidden. validateWebsite and showErrorMessage show them only when
    // there is text to show.
    websiteError_->hide();
    error_->hide();
    // Placeholder rating until prepareOnAppear rates the real password and applies the theme
    // colour.
    strength_->setText(QObject::tr("Password Strength: %1").arg(QStringLiteral("None")));

    // validateWebsite runs first so that refreshButtons sees the new websiteErrorText_. In the
    // other order, Save would judge the previous address.
    QObject::connect(url_, &QLineEdit::textChanged, this, [this](const QString& typed) {
        validateWebsite(typed);
        refreshButtons();
    });
    QObject::connect(password_, &QLineEdit::textChanged, this, [this] {
        updatePasswordStrength();
        refreshButtons();
    });
    // These two fields have no checks of their own. Their text only matters to whether Save is
    // enabled.
    for (QLineEdit* field : {serviceName_, username_}) {
        QObject::connect(field, &QLineEdit::textChanged, this, [this] { refreshButtons(); });
    }
    QObject::connect(eye_, &QAbstractButton::clicked, this, [this] { togglePasswordVisibility(); });
    QObject::connect(generate_, &QPushButton::clicked, this, [this] { generatePasswordAction(); });
    QObject::connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
    QObject::connect(save_, &QPushButton::clicked, this, [this] { saveCredential(); });

    // Each model value below feeds the conditions refreshButtons checks, so a change to any of
    // them re-evaluates Save.
    MainViewModel& model = *environment_.model;
    const auto refresh = [](AddCredentialModalView& view, const auto&) { view.refreshButtons(); };
    subscriptions_.push_back(observe(model.isConnected, environment_, this, refresh));
    subscriptions_.push_back(observe(model.isAuthenticated, environment_, this, refresh));
    subscriptions_.push_back(observe(model.phone, environment_, this, refresh));
    subscriptions_.push_back(observe(model.pass, environment_, this, refresh));
    subscriptions_.push_back(observe(model.isAddCredentialPending, environment_, this, refresh));
    subscriptions_.push_back(
        observe(model.errorMessage, environment_, this,
                [](AddCredentialModalView& view, const std::optional<std::string>& message) {
                    view.showErrorMessage(message);
                }));
    // The desktop app reports the same tab again and again; only a new address may fill a
    // field the user has emptied.
    lastTabUrl_ = model.currentTabUrl.get();
    subscriptions_.push_back(
        observe(model.currentTabUrl, environment_, this,
                [](AddCredentialModalView& view, const std::optional<std::string>& tabUrl) {
                    // std::exchange stores the new address and returns the old one, so the handler
                    // runs only on a real change. If the same tab is reported twice, the second
                    // report is ignored and cannot refill a field the user has just cleared.
                    if (std::exchange(view.lastTabUrl_, tabUrl) != tabUrl) {
                        view.handleCurrentTabUrlChange(tabUrl);
                    }
                }));
    // Applies the model's current error and button state now, instead of waiting for the next
    // change.
    showErrorMessage(model.errorMessage.get());
    refreshButtons();
    // Typing starts in the first field once the panel is active.
    serviceName_->setFocus();
}

// Fields come back in the order service name, address, user name, password, each read fresh from
// its line edit.
CredentialFormFields AddCredentialModalView::fields() const {
    return {text(*serviceName_), text(*url_), text(*username_), text(*password_)};
}

void AddCredentialModalView::showEvent(QShowEvent* event) {
    ModalCard::showEvent(event);
    // std::exchange returns the previous flag, so prepareOnAppear runs only on the first show.
    // Later shows keep whatever was typed.
    if (!std::exchange(appeared_, true)) {
        prepareOnAppear();
    }
}

void AddCredentialModalView::prepareOnAppear() {
    MainViewModel& model = *environment_.model;
    // Drops any error message the model still holds before the form is used.
    model.clearErrorMessage();
    if (auto address = prefilledAddress(text(*url_), model.currentTabUrl.get())) {
        url_->setText(toQString(*address));  // validates through the change handler
    }
    // Rates the current password, which also replaces the initial gray with the theme's colour for
    // the rating.
    updatePasswordStrength();
}

void AddCredentialModalView::validateWebsite(const QString& typed) {
    // The error is kept in websiteErrorText_ so refreshButtons can pass it to canSubmit; nullopt
    // both hides the label and empties it.
    websiteErrorText_ = websiteError(typed.toStdString());
    websiteError_->setText(websiteErrorText_ ? toQString(*websiteErrorText_) : QString());
    websiteError_->setVisible(websiteErrorText_.has_value());
}

void AddCredentialModalView::updatePasswordStrength() {
    // The label text and its colour come from the same rating, so they cannot disagree.
    const PasswordStrength strength = passwordStrength(text(*password_));
    strength_->setText(QObject::tr("Password Strength: %1")
                           .arg(toQString(std::string(passwordStrengthLabel(strength)))));
    setTextColor(*strength_, strengthColor(strength, theme_));
}

// Same prefill rule as on first show. It is reached only for an address different from the last
// one heard.
void AddCredentialModalView::handleCurrentTabUrlChange(const std::optional<std::string>& tabUrl) {
    if (auto address = prefilledAddress(text(*url_), tabUrl)) {
        url_->setText(toQString(*address));
    }
}

void AddCredentialModalView::togglePasswordVisibility() {
    // Flips between masked and plain text. Any other echo mode becomes masked.
    password_->setEchoMode(password_->echoMode() == QLineEdit::Password ? QLineEdit::Normal
                                                                        : QLineEdit::Password);
}

void AddCredentialModalView::generatePasswordAction() {
    // Without random bytes no password comes back, and the typed one stays.
    if (auto generated = MainViewModel::generatePassword(16, true)) {
        password_->setText(toQString(*generated));
    }
}

void AddCredentialModalView::cancel() {
    // Closes the panels without clearing the fields.
    environment_.model->closeAllWindows();
}

void AddCredentialModalView::saveCredential() {
    // Guards against a second click while the first save is still waiting for its answer, so only
    // one request is sent.
    if (isSubmitting_) {
        return;
    }
    MainViewModel& model = *environment_.model;
    // When saving is blocked, the reason becomes the model's error message, which the errorMessage
    // subscription displays, and nothing is sent.
    if (auto reason = submitBlockReason(SubmitConditions::of(model))) {
        model.clearErrorMessage();
        model.setErrorMessage(std::move(reason));
        return;
    }
    // Marked before the call so Save reads "Saving..." and both buttons are disabled during the
    // wait.
    isSubmitting_ = true;
    refreshButtons();
    const AddCredentialArguments arguments = saveArguments(fields());
    // The QPointer becomes null if the view is destroyed, and mainQueue is captured by value, so
    // the callback never needs this.
    QPointer<AddCredentialModalView> guard(this);
    const auto mainQueue = environment_.dispatcher->mainQueue();
    model.addCredential(arguments.serviceName, arguments.userName, arguments.password,
                        arguments.websiteUrl, arguments.notes, arguments.onlyBle,
                        [guard, mainQueue](bool success) {
                            // Applied after the save action has finished, and only to a form
                            // that is still open.
                            mainQueue->async([guard, success] {
                                if (guard) {
                                    guard->applyAddCredentialResult(success);
                                }
                            });
                        });
}

void AddCredentialModalView::applyAddCredentialResult(bool success) {
    // The flag is cleared for both outcomes. On failure the fields keep their values so the user
    // can retry, and the message arrives through the model's errorMessage.
    isSubmitting_ = false;
    if (success) {
        for (QLineEdit* field : {serviceName_, url_, username_, password_}) {
            field->clear();
        }
        environment_.model->closeAllWindows();
    }
    refreshButtons();
}

void AddCredentialModalView::showErrorMessage(const std::optional<std::string>& message) {
    // An empty string counts as no message and hides the label.
    const bool shown = message && !message->empty();
    error_->setText(shown ? toQString(*message) : QString());
    error_->setVisible(shown);
}

void AddCredentialModalView::refreshButtons() {
    const MainViewModel& model = *environment_.model;
    // Cancel is disabled only while submitting. Save also needs the model to have no pending add
    // and canSubmit to accept the fields, the model conditions and the address error.
    save_->setText(isSubmitting_ ? QObject::tr("Saving...") : QObject::tr("Save"));
    cancel_->setEnabled(!isSubmitting_);
    save_->setEnabled(!isSubmitting_ && !model.isAddCredentialPending.get() &&
                      canSubmit(fields(), SubmitConditions::of(model), websiteErrorText_));
}

}  // namespace quillmar::views
