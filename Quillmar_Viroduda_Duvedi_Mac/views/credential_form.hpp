#pragma once
// What the add-credential form decides without a toolkit: when Save may be pressed, why a save
// is refused, and what it hands to the model. Names and the address are trimmed; the password
// goes out exactly as typed (the field is masked, so cut blanks would be a silent change), yet
// one that is blank after trimming still blocks Save.

#include <optional>
#include <string>
#include <string_view>

#include "main_view_model.hpp"

namespace quillmar::views {

struct CredentialFormFields {
    std::string serviceName;
    std::string url;  // as typed
    std::string username;
    std::string password;
};

// The model's state that a save depends on.
struct SubmitConditions {
    bool isConnected = false;
    bool isAuthenticated = false;
    bool hasEncryptionKey = false;  // phone and pass both non-blank

    static SubmitConditions of(const MainViewModel& model);
};

// The arguments of MainViewModel::addCredential, before the completion.
struct AddCredentialArguments {
    std::string serviceName;
    std::string userName;
    std::string password;
    std::optional<std::string> websiteUrl;
    std::optional<std::string> notes;
    bool onlyBle = false;

    bool operator==(const AddCredentialArguments&) const = default;
};

bool hasEncryptionKey(std::string_view phone, std::string_view pass);

bool canSubmit(const CredentialFormFields& fields, const SubmitConditions& conditions,
               const std::optional<std::string>& websiteError);

// The first unmet precondition: "Desktop app not connected", "Sign in on desktop app to add a
// credential", "Credential encryption key not available. Re-login on desktop app."; nothing
// when a save may go out.
std::optional<std::string> submitBlockReason(const SubmitConditions& conditions);

AddCredentialArguments saveArguments(const CredentialFormFields& fields);

// The address to prefill from the browser tab: only into an empty field (blanks are not empty)
// and only a non-empty tab address.
std::optional<std::string> prefilledAddress(std::string_view typed,
                                            const std::optional<std::string>& tabUrl);

}  // namespace quillmar::views
