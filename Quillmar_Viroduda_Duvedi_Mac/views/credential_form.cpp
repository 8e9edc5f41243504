/*
 * Holds the add-credential form's rules as plain functions over the typed fields and a snapshot of
 * the model's state, so they run without any widget. canSubmit and submitBlockReason read the same
 * SubmitConditions; saveArguments turns the typed fields into the model's save arguments, and
 * prefilledAddress chooses the tab address for an untouched address field.
 */
#include "credential_form.hpp"

#include "unicode_text.hpp"
#include "website_address.hpp"

namespace quillmar::views {

namespace {

// Blank means nothing is left once whitespace and newlines are trimmed, so " \n" counts as blank.
bool isBlank(std::string_view text) {
    return trimmingWhitespaceAndNewlines(text).empty();
}

std::string trimmed(std::string_view text) {
    return std::string(trimmingWhitespaceAndNewlines(text));
}

}  // namespace

// Reads the model's current values once; the result does not follow later changes, so it is taken
// again whenever the form is judged.
SubmitConditions SubmitConditions::of(const MainViewModel& model) {
    return {.isConnected = model.isConnected.get(),
            .isAuthenticated = model.isAuthenticated.get(),
            .hasEncryptionKey = views::hasEncryptionKey(model.phone.get(), model.pass.get())};
}

bool hasEncryptionKey(std::string_view phone, std::string_view pass) {
    return !isBlank(phone) && !isBlank(pass);
}

bool canSubmit(const CredentialFormFields& fields, const SubmitConditions& conditions,
               const std::optional<std::string>& websiteError) {
    // Any engaged website error blocks Save, whatever its text. A password of a single space
    // blocks Save, even though saveArguments would send it untrimmed.
    return conditions.hasEncryptionKey && conditions.isAuthenticated && conditions.isConnected &&
           !websiteError && !isBlank(fields.url) && !isBlank(fields.serviceName) &&
           !isBlank(fields.username) && !isBlank(fields.password);
}

std::optional<std::string> submitBlockReason(const SubmitConditions& conditions) {
    // The order of the checks picks the message: a form both disconnected and signed out gets only
    // the connection message.
    if (!conditions.isConnected) {
        return std::string(MainViewModel::kNotConnectedMessage);
    }
    if (!conditions.isAuthenticated) {
        return std::string("Sign in on desktop app to add a credential");
    }
    if (!conditions.hasEncryptionKey) {
        return std::string("Credential encryption key not available. Re-login on desktop app.");
    }
    return std::nullopt;
}

AddCredentialArguments saveArguments(const CredentialFormFields& fields) {
    // Only the two names are trimmed; the address goes through normalizedWebsiteAddress, and notes
    // and onlyBle are fixed for every save from this form.
    return {
        .serviceName = trimmed(fields.serviceName),
        .userName = trimmed(fields.username),
        .password = fields.password,
        .websiteUrl = normalizedWebsiteAddress(fields.url),
        .notes = std::nullopt,
        .onlyBle = false,
    };
}

std::optional<std::string> prefilledAddress(std::string_view typed,
                                            const std::optional<std::string>& tabUrl) {
    // A typed " " is not empty, so nothing is prefilled; an empty field with an engaged but empty
    // tab address also gets nothing.
    if (!typed.empty() || !tabUrl || tabUrl->empty()) {
        return std::nullopt;
    }
    return *tabUrl;
}

}  // namespace quillmar::views
