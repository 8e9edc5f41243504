// No log record of the modal panels holds a secret: typed passwords, the pass, the phone
// number or a value of the personal information.

#include <QLineEdit>
#include <QPushButton>

#include "add_credential_modal_view.hpp"
#include "modal_views_test_support.hpp"
#include "passphrase_cipher.hpp"
#include "user_details_modal_view.hpp"

namespace {

using namespace quillmar::views;

class ModalViewSecretsTest : public qv_test::ModalViewTest {};

// Every secret carries MARKER, so a single search of all log text covers each of them.
TEST_F(ModalViewSecretsTest, NoLogRecordHoldsASecret) {
    // The blanks at both ends test that the password is logged neither trimmed nor whole.
    const std::string typedPassword = " pw-MARKER-typed ";
    const std::string passphrase = "pass-MARKER-pass";
    const std::string phone = "555-MARKER-phone";
    const std::string infoValue = "MARKER-info@example.com";
    connectAndSignIn(passphrase, phone);

    auto form = open<AddCredentialModalView>();
    form->serviceNameField()->setText("Mail");
    form->urlField()->setText("mail.example.com");
    form->usernameField()->setText("me");
    form->passwordField()->setText(QString::fromStdString(typedPassword));
    form->saveButton()->click();
    settle();
    // A failed answer and then a second Save, so both the failure path and the retry write log
    // records.
    deliver("macaddcredentialresult", {{"success", false}, {"code", "X-1"}});
    form->saveButton()->click();
    settle();
    pass(25.0);  // the acknowledgement timeout

    const std::string info = R"({"name":"Ada","email":")" + infoValue + R"(","phone":")" + phone +
                             R"(","additionalFields":{"note":"MARKER-note"}})";
    vm()->personalInfo = quillmar::UsableMainDataType{
        .version = 1,
        .uid = "p-1",
        .name = "Me",
        .typeofmaindata = quillmar::TypesMainDataV1::personal_information,
        .fields = *quillmar::cryptoJSEncrypt(info, passphrase),
        .onlyble = false,
        .createdate = "",
        .updatedate = ""};
    settle();
    auto details = open<UserDetailsModalView>();
    // Pressing every pen runs each copy path of the details view.
    for (QAbstractButton* pen : details->penButtons()) {
        pen->click();
    }
    vm()->pass = std::string();  // the warning of a missing pass
    settle();

    ASSERT_GT(logger.size(), 0u);
    // At least four such records show that the logging under test did run.
    EXPECT_GE(logger.count("Text stored for typing"), 4);
    // On failure the whole log is printed, so the leaking record can be seen.
    EXPECT_EQ(logger.everything().find("MARKER"), std::string::npos) << logger.everything();
}

}  // namespace
