/*
 * Turns a stored pass into a list row. decodePass decrypts the data when there is a pass phrase
 * and the text has the cipher prefix, reads the result as a vault item whose field set may be
 * encrypted once more, and falls back to reading it as a bare credentials field set. The other
 * functions all go through decodePass; they differ in whether they log and what they keep.
 */
#include "credential_display.hpp"

#include "json_coding.hpp"
#include "passphrase_cipher.hpp"
#include "vault_item.hpp"

namespace quillmar {

namespace {

// Only the prefix is checked; text that has it but fails to decrypt is then used as it stands.
bool isCipherText(std::string_view text) {
    return text.starts_with(kCipherTextPrefix);
}

}  // namespace

DecodedPass decodePass(const VanticReadPass& pass, std::string_view passphrase,
                       LoggerProtocol* logger) {
    const auto debug = [logger](std::string message, LogObject object = {}) {
        if (logger != nullptr) {
            logger->debug(std::move(message), std::move(object));
        }
    };
    const bool havePassphrase = !passphrase.empty();
    debug("ListCredentialsModalView: decodeFields called",
          {{"passName", pass.name},
           {"passphraseEmpty", !havePassphrase},
           {"dataPrefix", redactedText(pass.data)},
           {"dataHasCryptoJSPrefix", isCipherText(pass.data)}});

    // Replaced only by a successful decryption, so every failing branch keeps the stored text.
    std::string text = pass.data;
    if (!havePassphrase) {
        debug("ListCredentialsModalView: using raw data (passphrase empty)");
    } else if (!isCipherText(pass.data)) {
        debug("ListCredentialsModalView: using raw data (not CryptoJS format)");
    } else if (auto plain = cryptoJSDecrypt(pass.data, passphrase)) {
        debug("ListCredentialsModalView: decrypt succeeded",
              {{"decryptedPrefix", redactedText(*plain)}});
        text = std::move(*plain);
    } else {
        debug("ListCredentialsModalView: using raw data (decrypt returned nil)");
    }

    DecodedPass decoded;
    // First reading: a vault item whose fields member holds the field set as a JSON string.
    if (auto usable = decodeJsonText<UsableMainDataType>(text)) {
        std::string parsed = usable->fields;
        // A failed inner decryption leaves the cipher text in parsed.
        if (havePassphrase && isCipherText(usable->fields)) {
            if (auto plain = cryptoJSDecrypt(usable->fields, passphrase)) {
                parsed = std::move(*plain);
            }
        }
        // Set before the field set is parsed, so decryptedJson holds the best text there is even
        // when it does not parse.
        if (havePassphrase) {
            decoded.decryptedJson = parsed;
        }
        if (auto credentials = CredentialsFieldsV1::fromJson(parsed)) {
            decoded.fields = credentials->displayFields();
            return decoded;
        }
        debug(
            "ListCredentialsModalView: UsableMainDataType decoded but "
            "CredentialsFieldsV1.fromJson(usable.fields) failed",
            {{"fieldsPrefix", redactedText(usable->fields)},
             {"parsedFieldsPrefix", redactedText(parsed)}});
    } else {
        debug("ListCredentialsModalView: UsableMainDataType decode failed",
              {{"jsonPrefix", redactedText(text)}});
        if (havePassphrase) {
            decoded.decryptedJson = text;
        }
    }
    // Reached when either part of the vault item reading failed: the whole text is tried as a bare
    // field set, and on failure fields stay empty.
    if (auto credentials = CredentialsFieldsV1::fromJson(text)) {
        decoded.fields = credentials->displayFields();
    } else {
        debug("ListCredentialsModalView: CredentialsFieldsV1.fromJson(jsonToParse) also failed",
              {{"jsonPrefix", redactedText(text)}});
    }
    return decoded;
}

std::string redactedText(std::string_view text) {
    // Only the length is kept; a 42-byte text gives "<redacted 42 bytes>".
    return "<redacted " + std::to_string(text.size()) + " bytes>";
}

std::vector<FieldItem> decodeFields(const VanticReadPass& pass, std::string_view passphrase,
                                    LoggerProtocol& logger) {
    return decodePass(pass, passphrase, &logger).fields;
}

std::string decryptedFieldsJson(const VanticReadPass& pass, std::string_view passphrase) {
    // No logger is passed, so the same decoding runs silently.
    return decodePass(pass, passphrase, nullptr).decryptedJson;
}

CredentialDisplay makeCredentialDisplay(const VanticReadPass& pass, std::string_view passphrase,
                                        LoggerProtocol& logger,
                                        std::optional<std::string> instanceId) {
    return credentialDisplayOf(pass, decodePass(pass, passphrase, &logger), std::move(instanceId));
}

CredentialDisplay credentialDisplayOf(const VanticReadPass& pass, DecodedPass decoded,
                                      std::optional<std::string> instanceId) {
    CredentialDisplay display;
    // Built before instanceId is moved into the row; instance "s1" and uid "p7" give "s1_p7".
    display.id = instanceId ? *instanceId + "_" + pass.uid : pass.uid;
    display.displayName = pass.name;
    display.url = pass.url;
    display.fields = std::move(decoded.fields);
    display.onlyble = pass.onlyble;
    display.passtype = pass.passtype;
    display.decryptedJson = std::move(decoded.decryptedJson);
    display.instanceId = std::move(instanceId);
    return display;
}

std::vector<CredentialDisplay> credentialDisplays(const std::vector<VanticReadPass>& passes,
                                                  std::string_view passphrase,
                                                  LoggerProtocol& logger) {
    std::vector<CredentialDisplay> displays;
    displays.reserve(passes.size());
    for (const auto& pass : passes) {
        // No instance id is passed, so every row's id is the bare uid.
        displays.push_back(makeCredentialDisplay(pass, passphrase, logger));
    }
    return displays;
}

}  // namespace quillmar
