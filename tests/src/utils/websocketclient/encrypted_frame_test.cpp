// The "encrypted" frame is written directly: it must be byte for byte what the JSON writer makes
// of the same payload, whatever the payload holds.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "utils/websocketclient/wire_messages.hpp"

namespace vantic {
namespace {

// Reference frame from nlohmann::json, whose objects keep keys sorted, so "data" comes before
// "type". dump(-1) is compact, false leaves non-ASCII bytes unescaped, and replace writes invalid
// UTF-8 as U+FFFD instead of throwing.
std::string json_writer_frame(const std::string& payload) {
    nlohmann::json frame = nlohmann::json::object();
    frame["type"] = "encrypted";
    frame["data"] = {{"payload", payload}};
    return frame.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Random text drawn from quotes, backslashes, every control character, ASCII, DEL and valid
// multi-byte characters; with `stray_bytes`, also bytes that are not UTF-8.
std::string random_text(std::mt19937& random, bool stray_bytes) {
    static const std::vector<std::string> kPieces = {"\"",
                                                     "\\",
                                                     "/",
                                                     "\x7F",
                                                     "a",
                                                     "Z",
                                                     "0",
                                                     " ",
                                                     "{",
                                                     "}",
                                                     ":",
                                                     ",",
                                                     "caf\xC3\xA9",
                                                     "\xE2\x82\xAC",
                                                     "\xF0\x9F\x94\x91",
                                                     "\xEF\xBF\xBD"};
    // The length is drawn from 0 to 64, so some texts are empty.
    std::uniform_int_distribution<int> length(0, 64);
    std::uniform_int_distribution<int> kind(0, 3);
    std::string text;
    for (int i = length(random); i > 0; --i) {
        // Kind 0 adds a byte below 0x20. Kind 1 adds a byte from 0x80 to 0xFF when stray_bytes is
        // set, and otherwise falls through to a piece. Pieces are thus three quarters of the draws
        // without stray bytes and half with them.
        switch (kind(random)) {
            case 0:
                text += static_cast<char>(random() % 0x20);
                break;
            case 1:
                if (stray_bytes) {
                    text += static_cast<char>(0x80 + random() % 0x80);
                    break;
                }
                [[fallthrough]];
            default:
                text += kPieces[random() % kPieces.size()];
        }
    }
    return text;
}

TEST(EncryptedFrame, DirectWriterMatchesJsonWriterOnRandomTexts) {
    // A fixed seed makes the 5000 payloads the same on every run, so a failing index can be
    // replayed.
    std::mt19937 random(20260301);
    for (int i = 0; i < 5000; ++i) {
        // Every fourth payload (i % 4 == 3) also carries bytes that are not UTF-8, which exercises
        // the replacement path.
        const std::string payload = random_text(random, i % 4 == 3);
        ASSERT_EQ(build_encrypted_frame(payload), json_writer_frame(payload))
            << "payload #" << i << ": "
            << nlohmann::json(payload).dump(-1, ' ', true,
                                            nlohmann::json::error_handler_t::replace);
    }
}

TEST(EncryptedFrame, RealEnvelopeShapes) {
    // The empty payload, an envelope-shaped JSON text whose quotes must all be escaped, and a
    // 100000-byte payload.
    for (const std::string& payload :
         {std::string(),
          std::string(R"({"encrypted":"q83v","iv":"AAAAAAAAAAAAAAAA","tag":"")"
                      R"(AAAAAAAAAAAAAAAAAAAAAA=="})"),
          std::string(100000, 'A')}) {
        EXPECT_EQ(build_encrypted_frame(payload), json_writer_frame(payload));
    }
}

}  // namespace
}  // namespace vantic
