// Adding a credential: the new vault item is encoded on the main thread, encrypted with the
// pass phrase and sent from vanticQueue, then waits for the desktop app's result or a 20 s
// acknowledgement timeout.
//
// One request at a time: it is in flight from the moment addCredential accepts it (a second
// call meanwhile is refused with "C-001") until it ends, and however it ends (result, timeout,
// refusal by the core library, sign-out, logout, disconnect clean-up, reset) its completion is
// called exactly once, with false unless the desktop app reported success, on the main queue.
// Each request has a number so that a late step of an ended request cannot touch a newer one.

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>

#include "field_sets.hpp"
#include "main_view_model.hpp"
#include "passphrase_cipher.hpp"
#include "uuid.hpp"

namespace quillmar {

namespace {

constexpr std::string_view kPasswordCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    "!@#$%^&*()_+-=[]{}|;:,.<>?";
constexpr std::size_t kLettersAndDigits = 62;

void wipe(std::string& text) {
    if (!text.empty()) {
        OPENSSL_cleanse(text.data(), text.size());
    }
    text.clear();
}

}  // namespace

bool systemRandomByte(std::uint8_t& byte) {
    return RAND_bytes(&byte, 1) == 1;
}

void MainViewModel::addCredential(const std::string& serviceName, const std::string& userName,
                                  const std::string& password,
                                  const std::optional<std::string>& websiteUrl,
                                  const std::optional<std::string>& /*notes: not part of the item*/,
                                  bool onlyBle, AddCredentialCompletion completion) {
    logger_.info("MainViewModel addCredential called");
    if (isAddCredentialPending) {
        onMain([completion = std::move(completion)](MainViewModel& self) {
            self.errorMessage = std::string(kGenericFailureCode);
            if (completion) {
                completion(false);
            }
        });
        return;
    }
    if (!websiteUrl || websiteUrl->empty()) {
        onMain([completion = std::move(completion)](MainViewModel& self) {
            self.errorMessage = std::string("Website URL is required");
            if (completion) {
                completion(false);
            }
        });
        return;
    }

    const std::string created = timestamp();
    const MainDataType item{
        .version = 1,
        .uid = Uuid::random().uuidString(),
        .name = serviceName,
        .typeofmaindata = TypesMainDataV1::credentials,
        .fields =
            CredentialsFieldsV1{
                .website = *websiteUrl,
                .servicename = serviceName,
                .onlyble = onlyBle,
                .additionalFields = {{"username", JSONValue(userName)},
                                     {"password", JSONValue(password)}},
                .additionalUrls = std::vector<std::string>{},
            },
        .onlyble = onlyBle,
        .createdate = created,
        .updatedate = created,
    };
    auto plainText = encodeJsonTextOf(item);
    if (!plainText) {
        errorMessage = std::string("Failed to encode credential payload");
        if (completion) {
            completion(false);
        }
        return;
    }

    const std::uint64_t request = ++lastAddCredentialRequest_;
    addCredentialRequest_ = request;
    addCredentialHandedOver_ = false;
    addCredentialCompletion_ = std::move(completion);
    isAddCredentialPending = true;
    onVantic([self = shared_from_this(), request, phone = phone.get(), pass = pass.get(),
              text = std::move(plainText).value()]() mutable {
        self->sendAddCredentialRequest(request, phone, pass, std::move(text));
        wipe(pass);
    });
}

void MainViewModel::sendAddCredentialRequest(std::uint64_t request, const std::string& phone,
                                             const std::string& pass, std::string plainText) {
    std::string_view failure;
    std::optional<std::string> encrypted;
    if (phone.empty()) {
        failure = "Mobile number not available";
    } else if (pass.empty()) {
        failure = "User password not available";
    } else {
        encrypted = cryptoJSEncrypt(plainText, pass);
        if (!encrypted) {
            logger_.error("Credential encryption failed");
            failure = "Failed to encrypt credential payload";
        }
    }
    wipe(plainText);
    if (!encrypted) {
        onMain([request, failure](MainViewModel& self) {
            self.failAddCredentialRequest(request, failure);
        });
        return;
    }
    const bool sent =
        send(UtilityRequestType::addCredentials, {{"mobileno", phone}, {"credential", *encrypted}});
    onMain(
        [request, sent](MainViewModel& self) { self.applyAddCredentialSendResult(request, sent); });
}

void MainViewModel::applyAddCredentialSendResult(std::uint64_t request, bool sent) {
    if (request != addCredentialRequest_) {
        return;  // ended meanwhile (sign-out, logout...); its completion has had its answer
    }
    if (!sent) {
        failAddCredentialRequest(request, kGenericFailureCode);
        return;
    }
    addCredentialHandedOver_ = true;
    armAddCredentialAckTimeout(request);
}

void MainViewModel::failAddCredentialRequest(std::uint64_t request, std::string_view message) {
    if (request != addCredentialRequest_) {
        return;
    }
    errorMessage = std::string(message);
    isAddCredentialPending = false;
    cancelAddCredentialAckTimeout();
    if (auto completion = takeAddCredentialCompletion()) {
        completion(false);
    }
}

void MainViewModel::armAddCredentialAckTimeout(std::uint64_t request) {
    cancelAddCredentialAckTimeout();
    addCredentialAckTimeoutWorkItem_ =
        scheduleOnMain(kAddCredentialAckTimeoutSeconds, [request](MainViewModel& self) {
            self.onMain([request](MainViewModel& model) {
                // Only the request it was armed for: a newer one has a timeout of its own.
                if (!model.isAddCredentialPending || model.addCredentialRequest_ != request) {
                    return;
                }
                model.isAddCredentialPending = false;
                auto completion = model.takeAddCredentialCompletion();
                model.errorMessage = std::string(kGenericFailureCode);
                if (completion) {
                    completion(false);
                }
            });
        });
}

void MainViewModel::finishAddCredential(bool success, const std::optional<std::string>& code) {
    const std::optional<std::string> message =
        success ? std::nullopt
                : std::optional<std::string>(code.value_or(std::string(kGenericFailureCode)));
    if (addCredentialRequest_ != 0 && !addCredentialHandedOver_) {
        // The request in flight has not reached the desktop app yet, so this result belongs to
        // an earlier one that has already ended: it only rewrites the message, as any late
        // result does.
        errorMessage = message;
        return;
    }
    cancelAddCredentialAckTimeout();
    isAddCredentialPending = false;
    auto completion = takeAddCredentialCompletion();
    errorMessage = message;
    if (completion) {
        completion(success);
    }
}

void MainViewModel::cancelAddCredentialAckTimeout() {
    if (addCredentialAckTimeoutWorkItem_) {
        addCredentialAckTimeoutWorkItem_->cancel();
        addCredentialAckTimeoutWorkItem_.reset();
    }
}

MainViewModel::AddCredentialCompletion MainViewModel::takeAddCredentialCompletion() {
    addCredentialRequest_ = 0;
    addCredentialHandedOver_ = false;
    return std::exchange(addCredentialCompletion_, nullptr);
}

void MainViewModel::abandonAddCredentialRequest() {
    isAddCredentialPending = false;
    cancelAddCredentialAckTimeout();
    if (auto completion = takeAddCredentialCompletion()) {
        // After the clearing that abandoned it has finished.
        onMain([completion = std::move(completion)](MainViewModel&) { completion(false); });
    }
}

std::optional<std::string> MainViewModel::generatePassword(std::int64_t length, bool includeSymbols,
                                                           const RandomByteSource& random) {
    const std::string_view characters =
        includeSymbols ? kPasswordCharacters : kPasswordCharacters.substr(0, kLettersAndDigits);
    const std::size_t count = characters.size();
    if (count == 0 || length < 1) {
        return std::nullopt;
    }
    // Bytes at or above the largest multiple of the set size would favour its first characters.
    const unsigned limit = 256 - (256 % count);
    std::string password;
    password.reserve(static_cast<std::size_t>(length));
    for (std::int64_t position = 0; position < length; ++position) {
        std::uint8_t byte = 0;
        do {
            if (!random(byte)) {
                wipe(password);
                return std::nullopt;  // never a shorter password
            }
        } while (byte >= limit);
        password.push_back(characters[byte % count]);
    }
    return password;
}

}  // namespace quillmar
