#pragma once
// The "Add Credential" panel's card: service name, web address (checked while typed, prefilled
// from the browser tab while empty), user name and a masked password with a strength rating and
// a generator. Save hands the credential to the model and waits for its one answer: success
// clears the form and closes the panels, failure keeps the values and shows the model's error.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <optional>
#include <string>
#include <vector>

#include "credential_form.hpp"
#include "modal_card.hpp"
#include "published/cancellable.hpp"
#include "view_environment.hpp"

namespace quillmar::views {

class AddCredentialModalView : public ModalCard {
  public:
    explicit AddCredentialModalView(const ViewEnvironment& environment,
                                    ThemeManager& theme = ThemeManager::shared(),
                                    QWidget* parent = nullptr);

    // The controls, by role (tests and screenshots reach them here).
    QLineEdit* serviceNameField() const { return serviceName_; }
    QLineEdit* urlField() const { return url_; }
    QLineEdit* usernameField() const { return username_; }
    QLineEdit* passwordField() const { return password_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* generateButton() const { return generate_; }
    QAbstractButton* eyeButton() const { return eye_; }
    QLabel* websiteErrorLabel() const { return websiteError_; }
    QLabel* strengthLabel() const { return strength_; }
    QLabel* errorLabel() const { return error_; }

    bool isSubmitting() const { return isSubmitting_; }
    CredentialFormFields fields() const;

    void saveCredential();
    void cancel();
    void generatePasswordAction();
    void togglePasswordVisibility();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void prepareOnAppear();
    void validateWebsite(const QString& text);
    void updatePasswordStrength();
    void handleCurrentTabUrlChange(const std::optional<std::string>& tabUrl);
    void applyAddCredentialResult(bool success);
    void showErrorMessage(const std::optional<std::string>& message);
    void refreshButtons();

    const ViewEnvironment environment_;
    ThemeManager& theme_;
    QLineEdit* serviceName_;
    QLineEdit* url_;
    QLineEdit* username_;
    QLineEdit* password_;
    QAbstractButton* eye_;
    QLabel* websiteError_;
    QLabel* strength_;
    QPushButton* generate_;
    QPushButton* cancel_;
    QPushButton* save_;
    QLabel* error_;
    std::optional<std::string> websiteErrorText_;
    std::optional<std::string> lastTabUrl_;  // the last tab address heard, to see real changes
    bool isSubmitting_ = false;
    bool appeared_ = false;
    std::vector<published::AnyCancellable> subscriptions_;
};

}  // namespace quillmar::views
