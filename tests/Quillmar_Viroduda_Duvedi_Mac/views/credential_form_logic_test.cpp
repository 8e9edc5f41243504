// The add-credential form's decisions: the address check and what is sent, the strength
// rating, and when Save may go out with which arguments.

#include <gtest/gtest.h>

#include "credential_form.hpp"
#include "password_strength.hpp"
#include "website_address.hpp"

namespace {

using namespace quillmar::views;

// One row per input: sent is the expected normalised text, and valid is the expected check of that
// normalised text, not of the typed one.
struct AddressCase {
    const char* typed;
    bool valid;
    const char* sent;  // the normalised address
};

TEST(WebsiteAddress, ChecksTheNormalisedAddressAndSendsItTrimmedWithAScheme) {
    const AddressCase cases[] = {
        {"example.com", true, "https://example.com"},
        {"  Example.COM \n", true, "https://Example.COM"},
        {"sub.my-site.co.uk/path?q=1#top", true, "https://sub.my-site.co.uk/path?q=1#top"},
        {"localhost", false, "https://localhost"},
        {"example.c", false, "https://example.c"},
        {"example.c0m", false, "https://example.c0m"},
        {"example.com:8080/login", true, "https://example.com:8080/login"},
        {"example.com:0", true, "https://example.com:0"},
        {"example.com:99999", true, "https://example.com:99999"},
        {"example.com:123456", false, "https://example.com:123456"},
        {"example.com:", false, "https://example.com:"},
        {"192.168.0.1", true, "https://192.168.0.1"},
        {"255.0.10.199:443", true, "https://255.0.10.199:443"},
        {"256.1.1.1", false, "https://256.1.1.1"},
        {"01.2.3.4", false, "https://01.2.3.4"},
        {"1.2.3", false, "https://1.2.3"},
        {"-site.com", false, "https://-site.com"},
        {"site-.com", false, "https://site-.com"},
        {"my_site.com", false, "https://my_site.com"},
        {"example.com?q=1", false, "https://example.com?q=1"},
        {"example.com:80#x", false, "https://example.com:80#x"},
        {"example.com/?q=1", true, "https://example.com/?q=1"},
        {"example.com/a b  c", true, "https://example.com/a b  c"},
        {"example.com/a\nb", false, "https://example.com/a\nb"},
        {"example.com/a\rb", false, "https://example.com/a\rb"},
        {"example.com/a\u2028b", false, "https://example.com/a\u2028b"},
        {"http://example.com", true, "http://example.com"},
        // Kept as typed, and then the scheme is not the lower-case one the pattern knows.
        {"HTTPS://example.com", false, "HTTPS://example.com"},
        {"ftp://example.com", false, "https://ftp://example.com"},
        {"exämple.com", false, "https://exämple.com"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(normalizedWebsiteAddress(c.typed), c.sent);
        EXPECT_EQ(isValidWebsiteAddress(c.sent), c.valid);
        // websiteError is given the raw typed text, so it must apply the same normalisation itself
        // before checking.
        EXPECT_EQ(websiteError(c.typed),
                  c.valid ? std::nullopt : std::optional<std::string>("Invalid website URL"));
    }
}

// Blank input, including tabs, newlines and a no-break space, gives no error at all rather than
// the invalid message.
TEST(WebsiteAddress, ABlankAddressShowsNoError) {
    for (const char* typed : {"", "   ", " \t\n\u00a0"}) {
        EXPECT_EQ(websiteError(typed), std::nullopt) << typed;
    }
}

// The rows show the rule: length counts user-perceived characters, under 8 is weak and 8 or more
// medium, and 12 or more is strong only with a Unicode punctuation character. The family emoji
// joined by zero-width joiners counts as one, so 1 + 6 = 7 is weak; "abcdefghij!" has punctuation
// but only 11 characters, so it is medium.
TEST(PasswordStrength, RatesGraphemesAndPunctuationScalars) {
    const struct {
        const char* password;
        PasswordStrength expected;
    } cases[] = {
        {"", PasswordStrength::none},
        {"abc", PasswordStrength::weak},
        {"abcdefg", PasswordStrength::weak},
        {"abcdefgh", PasswordStrength::medium},
        {"abcdefghij12", PasswordStrength::medium},
        {"abcdefghijk!", PasswordStrength::strong},
        {"abcdefghij!", PasswordStrength::medium},
        {"abcdefghij$+", PasswordStrength::medium},  // symbols, not punctuation
        {"abcdefghij=^", PasswordStrength::medium},
        {"abcdefghijk\u00ab", PasswordStrength::strong},  // « initial quote
        {"abcdefghijk\u2014", PasswordStrength::strong},  // — dash
        {"abcdefghijk\u3002", PasswordStrength::strong},  // 。 other punctuation
        // A combining accent joins its letter: 8 scalars, 7 characters.
        {"abcdefe\u0301", PasswordStrength::weak},
        {"abcdefge\u0301", PasswordStrength::medium},
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467abcdef", PasswordStrength::weak},
        // Blanks count: the password is rated as typed.
        {"  abcdef", PasswordStrength::medium},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        EXPECT_EQ(passwordStrength(c.password), c.expected);
    }
    EXPECT_EQ(passwordStrengthLabel(PasswordStrength::none), "None");
    EXPECT_EQ(passwordStrengthLabel(PasswordStrength::weak), "Weak");
    EXPECT_EQ(passwordStrengthLabel(PasswordStrength::medium), "Medium");
    EXPECT_EQ(passwordStrengthLabel(PasswordStrength::strong), "Strong");
}

// Submission needs all three condition flags true, no website error, and each of the four fields
// non-blank.
TEST(CredentialForm, SubmitNeedsTheSessionAValidAddressAndEveryFieldNonBlank) {
    const SubmitConditions ready{true, true, true};
    const CredentialFormFields filled{"Mail", "mail.example.com", "me", "secret"};
    EXPECT_TRUE(canSubmit(filled, ready, std::nullopt));
    EXPECT_FALSE(canSubmit(filled, ready, std::string("Invalid website URL")));
    EXPECT_FALSE(canSubmit(filled, {false, true, true}, std::nullopt));
    EXPECT_FALSE(canSubmit(filled, {true, false, true}, std::nullopt));
    EXPECT_FALSE(canSubmit(filled, {true, true, false}, std::nullopt));
    // Each pass blanks one field on a copy through a member pointer, and spaces with a tab count
    // as blank.
    for (auto blank : {&CredentialFormFields::serviceName, &CredentialFormFields::url,
                       &CredentialFormFields::username, &CredentialFormFields::password}) {
        CredentialFormFields fields = filled;
        fields.*blank = " \t ";
        EXPECT_FALSE(canSubmit(fields, ready, std::nullopt)) << fields.*blank;
    }
}

// The first false flag picks the message, so {true, false, false} names signing in, not the
// missing key; hasEncryptionKey is false when either argument is blank after trimming.
TEST(CredentialForm, BlockReasonsComeInOrder) {
    EXPECT_EQ(submitBlockReason({false, false, false}), "Desktop app not connected");
    EXPECT_EQ(submitBlockReason({true, false, false}),
              "Sign in on desktop app to add a credential");
    EXPECT_EQ(submitBlockReason({true, true, false}),
              "Credential encryption key not available. Re-login on desktop app.");
    EXPECT_EQ(submitBlockReason({true, true, true}), std::nullopt);
    EXPECT_FALSE(hasEncryptionKey(" \n", "pass"));
    EXPECT_FALSE(hasEncryptionKey("555", "  "));
    EXPECT_TRUE(hasEncryptionKey("555", "pass"));
}

TEST(CredentialForm, SendsTrimmedNamesAndAddressButThePasswordAsTyped) {
    const AddCredentialArguments sent =
        saveArguments({"  Mail \n", " mail.example.com ", "\tme ", "  pass word  "});
    EXPECT_EQ(sent, (AddCredentialArguments{"Mail", "me", "  pass word  ",
                                            std::string("https://mail.example.com"), std::nullopt,
                                            false}));
}

// Only an exactly empty field takes the tab's address; a single space counts as typed, and an
// empty or absent tab address fills nothing.
TEST(CredentialForm, PrefillsOnlyAnEmptyField) {
    EXPECT_EQ(prefilledAddress("", std::string("https://tab.example")), "https://tab.example");
    EXPECT_EQ(prefilledAddress(" ", std::string("https://tab.example")), std::nullopt);
    EXPECT_EQ(prefilledAddress("typed.example", std::string("https://tab.example")), std::nullopt);
    EXPECT_EQ(prefilledAddress("", std::string()), std::nullopt);
    EXPECT_EQ(prefilledAddress("", std::nullopt), std::nullopt);
}

}  // namespace
