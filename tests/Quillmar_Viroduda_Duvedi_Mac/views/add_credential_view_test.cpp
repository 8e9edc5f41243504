// The add-credential form on the offscreen platform over a real model: prefill, the save and
// its one request, the two outcomes, the refusals before sending, and a form closed meanwhile.

#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "add_credential_modal_view.hpp"
#include "modal_views_test_support.hpp"
#include "passphrase_cipher.hpp"

namespace {

using quillmar::views::AddCredentialModalView;

class AddCredentialViewTest : public qv_test::ModalViewTest {
  public:
    static void fill(AddCredentialModalView& form, const char* service, const char* url,
                     const char* user, const char* password) {
        form.serviceNameField()->setText(QString::fromUtf8(service));
        form.urlField()->setText(QString::fromUtf8(url));
        form.usernameField()->setText(QString::fromUtf8(user));
        form.passwordField()->setText(QString::fromUtf8(password));
    }

    int addRequests() const {
        const auto types = sentTypes();
        return static_cast<int>(std::count(types.begin(), types.end(), "addcredentials"));
    }

    int closeAllCount() const {
        return static_cast<int>(
            std::count(shell.timeline.begin(), shell.timeline.end(), "closeAllModalWindows"));
    }
};

// The tab URL is filled in when the form appears; afterwards a tab change refills the URL field
// only while its text is exactly empty. A prefilled value is still validated, so "bad_host" shows
// "Invalid website URL".
TEST_F(AddCredentialViewTest, PrefillsTheAddressOnAppearAndOnATabChangeOnlyWhileEmpty) {
    vm()->currentTabUrl = std::string("tab.example.com/login");
    vm()->errorMessage = std::string("left over");
    // run() comes after the model values are set so the form opens with them; errorMessage is set
    // beforehand to show that appearing clears it.
    run();
    auto form = open<AddCredentialModalView>();
    EXPECT_EQ(form->urlField()->text(), "tab.example.com/login");
    EXPECT_TRUE(form->websiteErrorLabel()->isHidden());
    EXPECT_EQ(vm()->errorMessage.get(), std::nullopt) << "an earlier error is cleared on appear";
    EXPECT_TRUE(form->errorLabel()->isHidden());

    // Emptying the field first is what lets the change from "tab.example.com/login" to "bad_host"
    // fill it.
    form->urlField()->clear();
    vm()->currentTabUrl = std::string("bad_host");
    settle();
    EXPECT_EQ(form->urlField()->text(), "bad_host");
    EXPECT_FALSE(form->websiteErrorLabel()->isHidden());
    EXPECT_EQ(form->websiteErrorLabel()->text(), "Invalid website URL");

    // A single space makes the field non-empty, so the next tab change must leave it as it is, and
    // the website error is expected hidden for this value.
    form->urlField()->setText(" ");  // blanks are not empty
    vm()->currentTabUrl = std::string("other.example.com");
    settle();
    EXPECT_EQ(form->urlField()->text(), " ");
    EXPECT_TRUE(form->websiteErrorLabel()->isHidden());

    // The same tab reported again is no change: a field the user emptied stays empty.
    form->urlField()->clear();
    vm()->currentTabUrl = std::string("other.example.com");
    settle();
    EXPECT_EQ(form->urlField()->text(), "");
    // Only a different URL counts as a change, so "next.example.com" fills the field that
    // "other.example.com" could not.
    vm()->currentTabUrl = std::string("next.example.com");
    settle();
    EXPECT_EQ(form->urlField()->text(), "next.example.com");
}

TEST_F(AddCredentialViewTest, SaveSendsOneRequestWithTrimmedNamesAndThePasswordAsTyped) {
    connectAndSignIn("vault-pass", "5550100");
    auto form = open<AddCredentialModalView>();
    // Each value carries a different kind of surrounding whitespace (spaces, a newline, a tab) to
    // show that trimming covers all of them; "  pass word " rates as Medium.
    fill(*form, " Mail ", " mail.example.com\n", "\tme ", "  pass word ");
    EXPECT_TRUE(form->saveButton()->isEnabled());
    EXPECT_EQ(form->strengthLabel()->text(), "Password Strength: Medium");

    // The click starts the save; the direct saveCredential() call right after it hits the
    // in-flight guard, which must keep the request count at one.
    form->saveButton()->click();
    form->saveCredential();  // a second press while the first is in flight
    // While submitting, Save reads "Saving..." and both Save and Cancel are disabled.
    EXPECT_EQ(form->saveButton()->text(), "Saving...");
    EXPECT_FALSE(form->saveButton()->isEnabled());
    EXPECT_FALSE(form->cancelButton()->isEnabled());
    settle();
    ASSERT_EQ(addRequests(), 1);

    // The request's "credential" value is decrypted with the passphrase given at sign-in; if
    // decryption fails the optional is empty and the test stops here.
    const auto plain = quillmar::cryptoJSDecrypt(sent().back().data.at("credential"), "vault-pass");
    ASSERT_TRUE(plain);
    // The decrypted JSON nests the values under "fields", with username and password inside
    // "additionalFields".
    const auto fields = nlohmann::json::parse(*plain).at("fields");
    EXPECT_EQ(fields.at("servicename"), "Mail");
    EXPECT_EQ(fields.at("website"), "https://mail.example.com");
    EXPECT_EQ(fields.at("additionalFields"),
              (nlohmann::json{{"username", "me"}, {"password", "  pass word "}}));

    // A success answer ends submitting, empties all four fields and closes all modal windows
    // exactly once.
    deliver("macaddcredentialresult", {{"success", true}});
    settle();
    EXPECT_FALSE(form->isSubmitting());
    for (QLineEdit* field : {form->serviceNameField(), form->urlField(), form->usernameField(),
                             form->passwordField()}) {
        EXPECT_TRUE(field->text().isEmpty());
    }
    EXPECT_EQ(closeAllCount(), 1);
}

// On failure the typed values stay, the answer's "code" becomes the error text, and Save returns
// to "Save", enabled, with no windows closed.
TEST_F(AddCredentialViewTest, FailureKeepsTheValuesShowsTheCodeAndEnablesSaveAgain) {
    connectAndSignIn("vault-pass", "5550100");
    auto form = open<AddCredentialModalView>();
    fill(*form, "Mail", "mail.example.com", "me", "secret");
    form->saveButton()->click();
    settle();
    deliver("macaddcredentialresult", {{"success", false}, {"code", "X-9"}});
    settle();
    EXPECT_EQ(form->serviceNameField()->text(), "Mail");
    EXPECT_EQ(form->passwordField()->text(), "secret");
    EXPECT_FALSE(form->errorLabel()->isHidden());
    EXPECT_EQ(form->errorLabel()->text(), "X-9");
    EXPECT_TRUE(form->saveButton()->isEnabled());
    EXPECT_EQ(form->saveButton()->text(), "Save");
    EXPECT_EQ(closeAllCount(), 0);
}

// "mail" is refused as an address while "mail.example.com" is accepted; a password of only
// whitespace counts as blank; a pending flag on the model disables Save even when every field is
// valid.
TEST_F(AddCredentialViewTest, SaveIsDisabledForABadAddressABlankPasswordOrAPendingRequest) {
    connectAndSignIn("vault-pass", "5550100");
    auto form = open<AddCredentialModalView>();
    fill(*form, "Mail", "mail", "me", "secret");
    EXPECT_FALSE(form->saveButton()->isEnabled());
    form->urlField()->setText("mail.example.com");
    EXPECT_TRUE(form->saveButton()->isEnabled());
    form->passwordField()->setText(" \t ");
    EXPECT_FALSE(form->saveButton()->isEnabled());
    form->passwordField()->setText("secret");
    // The flag is set on the model, so settle() is needed before the form reflects it.
    vm()->isAddCredentialPending = true;
    settle();
    EXPECT_FALSE(form->saveButton()->isEnabled());
}

// In each case the earlier checks pass and the next one fails, which fixes the order: connection
// first, then sign-in, then the key. A passphrase of two spaces counts as no key.
TEST_F(AddCredentialViewTest, ARefusedSaveShowsTheFirstUnmetConditionAndSendsNothing) {
    const struct {
        bool connected, signedIn;
        const char* pass;
        const char* message;
    } cases[] = {
        {false, false, "", "Desktop app not connected"},
        {true, false, "vault-pass", "Sign in on desktop app to add a credential"},
        {true, true, "  ", "Credential encryption key not available. Re-login on desktop app."},
    };
    // Each iteration sets the model state and calls run() before opening a fresh form, so its
    // checks see the new values.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        vm()->isConnected = c.connected;
        vm()->isAuthenticated = c.signedIn;
        vm()->pass = std::string(c.pass);
        vm()->phone = std::string("5550100");
        run();
        auto form = open<AddCredentialModalView>();
        fill(*form, "Mail", "mail.example.com", "me", "secret");
        // saveCredential() is called directly, bypassing the button, to reach the pre-send checks.
        form->saveCredential();
        settle();
        EXPECT_FALSE(form->isSubmitting());
        // The refusal message lands both in the model's errorMessage and in the form's error
        // label.
        EXPECT_EQ(vm()->errorMessage.get(), std::optional<std::string>(c.message));
        EXPECT_EQ(form->errorLabel()->text(), c.message);
        EXPECT_EQ(addRequests(), 0);
    }
}

// Once the form is destroyed and another panel has opened, a success answer must close no windows,
// and "User Profile" stays open.
TEST_F(AddCredentialViewTest, AFormClosedWhileSavingLeavesTheLateAnswerAlone) {
    connectAndSignIn("vault-pass", "5550100");
    auto form = open<AddCredentialModalView>();
    fill(*form, "Mail", "mail.example.com", "me", "secret");
    form->saveButton()->click();
    settle();
    // Resetting the pointer destroys the form while its request is still unanswered.
    form.reset();
    vm()->showUserDetails();  // the user has opened another panel meanwhile
    settle();
    const int before = closeAllCount();
    deliver("macaddcredentialresult", {{"success", true}});
    settle();
    EXPECT_EQ(closeAllCount(), before);
    EXPECT_TRUE(shell.openWindows.contains("User Profile"));
}

// The label's text and colour track the password: empty is None in gray, "abc" is Weak in red,
// "abcdefghijk!" is green. The generator fills 16 characters that differ from the typed text, the
// echo mode stays Password, and the eye button switches it to Normal.
TEST_F(AddCredentialViewTest, StrengthFollowsThePasswordAndTheGeneratorFillsIt) {
    auto form = open<AddCredentialModalView>();
    EXPECT_EQ(form->strengthLabel()->text(), "Password Strength: None");
    EXPECT_EQ(form->strengthLabel()->palette().color(QPalette::WindowText),
              theme->colors.grayBody6e737c);
    form->passwordField()->setText("abc");
    EXPECT_EQ(form->strengthLabel()->text(), "Password Strength: Weak");
    EXPECT_EQ(form->strengthLabel()->palette().color(QPalette::WindowText),
              quillmar::views::kErrorRed);
    form->passwordField()->setText("abcdefghijk!");
    EXPECT_EQ(form->strengthLabel()->palette().color(QPalette::WindowText),
              theme->colors.successGreen);
    form->generateButton()->click();
    EXPECT_EQ(form->passwordField()->text().size(), 16);
    EXPECT_NE(form->passwordField()->text(), "abcdefghijk!");
    EXPECT_EQ(form->passwordField()->echoMode(), QLineEdit::Password);
    form->eyeButton()->click();
    EXPECT_EQ(form->passwordField()->echoMode(), QLineEdit::Normal);
}

}  // namespace
