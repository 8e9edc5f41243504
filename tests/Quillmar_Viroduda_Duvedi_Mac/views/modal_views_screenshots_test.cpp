// Pictures of the modal panels in each of their states, under build/screenshots/, for review.

#include <QLineEdit>
#include <QPushButton>

#include "add_credential_modal_view.hpp"
#include "biometric_modal_view.hpp"
#include "main_view_model_time.hpp"
#include "modal_views_test_support.hpp"
#include "passphrase_cipher.hpp"
#include "user_details_modal_view.hpp"

namespace {

using namespace quillmar::views;
using nlohmann::json;

// Each test builds one content view on the shared fixture, drives it through its states and saves
// a picture after each step; every picture is taken after settle(), or after a helper that
// settles, so the grab shows the work the step queued.
class ModalViewScreenshots : public qv_test::ModalViewTest {};

TEST_F(ModalViewScreenshots, Form) {
    connectAndSignIn();
    // The test connects and signs in first, so the form opens on a signed-in model.
    auto form = open<AddCredentialModalView>();
    qv_test::saveScreenshot(*form, "form_empty");

    form->serviceNameField()->setText("Mail");
    form->urlField()->setText("mail_example");
    form->usernameField()->setText("ada");
    form->passwordField()->setText("short");
    settle();
    // The form's values here are a URL without a dot and a short password, and the picture is
    // saved as the form_invalid state.
    qv_test::saveScreenshot(*form, "form_invalid");

    form->urlField()->setText("mail.example.com/login");
    form->passwordField()->setText("correct-horse-battery");
    // A URL with a path and a longer password before Save; the picture after it is saved as the
    // form_saving state, before any answer arrives.
    form->saveButton()->click();
    settle();
    qv_test::saveScreenshot(*form, "form_saving");

    // A failed answer carrying a code leaves the form for the form_failed picture.
    deliver("macaddcredentialresult", {{"success", false}, {"code", "D-104"}});
    settle();
    qv_test::saveScreenshot(*form, "form_failed");
}

TEST_F(ModalViewScreenshots, Biometric) {
    connectAndSignIn();
    auto view = open<BiometricModalView>();
    qv_test::saveScreenshot(*view, "biometric_disconnected");

    view->connectionButton()->click();
    // Twenty seconds on the virtual clock pass before the scanning picture.
    pass(20.0);
    qv_test::saveScreenshot(*view, "biometric_scanning");

    bluetooth("deviceConnected", {{"is_connected", true}, {"device_name", "Reader-7"}});
    // bluetooth() settles on its own, so a picture can follow it directly.
    qv_test::saveScreenshot(*view, "biometric_establishing");

    bluetooth("blefirstmessage", {{"blefirtstmsg", true}});
    qv_test::saveScreenshot(*view, "biometric_ready");

    view->authenticateButton()->click();
    settle();
    qv_test::saveScreenshot(*view, "biometric_authenticating");

    // A refusal with a reason, then a second Authenticate below, so one test shows both the
    // refused and the authenticated states.
    bluetooth("authresponse",
              {{"authsuccess", false}, {"commandpurpose", "auth"}, {"reason", "nofinger"}});
    qv_test::saveScreenshot(*view, "biometric_refused");

    view->authenticateButton()->click();
    settle();
    bluetooth("authresponse", {{"authsuccess", true}, {"commandpurpose", "auth"}});
    pass(0.3);
    qv_test::saveScreenshot(*view, "biometric_authenticated");

    // The connection button pressed while connected leads to the disconnecting picture.
    view->connectionButton()->click();
    settle();
    qv_test::saveScreenshot(*view, "biometric_disconnecting");

    bluetooth("deviceDisconnected", json::object());
    pass(1.0);
    // Stamps a biometric authentication one hour before the dispatcher's wall clock, so the
    // pictures named expired show the view with an old stamp, first disconnected and then
    // reconnected.
    vm()->authDone = quillmar::AuthDoneStruct{
        .mkey = false,
        .mkeytime = {},
        .ble = true,
        .bletime = quillmar::iso8601Timestamp(dispatcher.wallNow() - std::chrono::hours(1))};
    settle();
    qv_test::saveScreenshot(*view, "biometric_expired_disconnected");

    bluetooth("deviceConnected", {{"is_connected", true}, {"device_name", "Reader-7"}});
    bluetooth("blefirstmessage", {{"blefirtstmsg", true}});
    qv_test::saveScreenshot(*view, "biometric_expired");
}

TEST_F(ModalViewScreenshots, UserDetails) {
    // The pass is set without signing in.
    vm()->pass = std::string("vault-pass");
    settle();
    auto empty = open<UserDetailsModalView>();
    qv_test::saveScreenshot(*empty, "details_empty");

    const std::string info =
        R"({"name":"Ada Lovelace","email":"ada@example.com","phone":"",)"
        R"("additionalFields":{"dateOfBirth":"1815-12-10","address":"12 St James's Square",)"
        R"("zip":"SW1Y 4JH","age":36,"homeURL":"ada.example.org"}})";
    // The fields are encrypted with the same pass as vm()->pass.
    vm()->personalInfo = quillmar::UsableMainDataType{
        .version = 1,
        .uid = "p-1",
        .name = "Me",
        .typeofmaindata = quillmar::TypesMainDataV1::personal_information,
        .fields = *quillmar::cryptoJSEncrypt(info, "vault-pass"),
        .onlyble = false,
        .createdate = "",
        .updatedate = ""};
    settle();
    // The same view is grabbed again without reopening, so this picture shows it updated from the
    // model.
    qv_test::saveScreenshot(*empty, "details_full");
}

}  // namespace
