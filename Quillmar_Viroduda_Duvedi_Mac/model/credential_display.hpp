#pragma once
// One row of the credential list and how a stored pass becomes one: its data (plain JSON or
// passphrase cipher text, holding a vault item whose field set may be encrypted once more, or a
// bare credentials field set) decoded into display fields and the plaintext field set JSON that
// page filling sends. Each cipher text is decrypted once for both. The model decodes; views only
// show the records.
//
// The debug records of decoding name the pass and the road taken, never content: a prefix of
// plaintext JSON can hold a password, and the log is exported.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "field_sets.hpp"
#include "logger_protocol.hpp"
#include "utility_payloads.hpp"

namespace quillmar {

// The Base64 form of the cipher header "Salted__".
inline constexpr std::string_view kCipherTextPrefix = "U2FsdGVk";

struct CredentialDisplay {
    std::string id;  // the pass uid; "<instanceId>_<uid>" for a browser-session row
    std::string displayName;
    std::string url;
    std::vector<FieldItem> fields;  // empty when the pass could not be decoded
    bool onlyble = false;
    std::string passtype;
    std::string decryptedJson;  // "" without a pass phrase
    std::optional<std::string> instanceId;
};

// Both results of decoding one pass, from a single decryption of each cipher text.
struct DecodedPass {
    std::vector<FieldItem> fields;  // empty when the pass could not be decoded
    std::string decryptedJson;      // "" without a pass phrase
};

// Decodes a pass; with a logger, logs the road taken at debug level.
DecodedPass decodePass(const VanticReadPass& pass, std::string_view passphrase,
                       LoggerProtocol* logger);

// The row of a decoded pass; `instanceId` set for a browser-session row.
CredentialDisplay credentialDisplayOf(const VanticReadPass& pass, DecodedPass decoded,
                                      std::optional<std::string> instanceId = std::nullopt);

// The decoded fields of a pass, in display order; empty when nothing decodes. Logs the road
// taken at debug level.
std::vector<FieldItem> decodeFields(const VanticReadPass& pass, std::string_view passphrase,
                                    LoggerProtocol& logger);

// The plaintext field set JSON of a pass, or the best text there is; "" without a pass phrase.
// Logs nothing.
std::string decryptedFieldsJson(const VanticReadPass& pass, std::string_view passphrase);

// A row for the pass; `instanceId` set for a browser-session row.
CredentialDisplay makeCredentialDisplay(const VanticReadPass& pass, std::string_view passphrase,
                                        LoggerProtocol& logger,
                                        std::optional<std::string> instanceId = std::nullopt);

// Rows for the passes, in order, with uid ids.
std::vector<CredentialDisplay> credentialDisplays(const std::vector<VanticReadPass>& passes,
                                                  std::string_view passphrase,
                                                  LoggerProtocol& logger);

// What a log record says instead of a text's content.
std::string redactedText(std::string_view text);

}  // namespace quillmar
