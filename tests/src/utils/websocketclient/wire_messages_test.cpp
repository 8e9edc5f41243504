/*
 * Table-driven tests of the utility websocket wire codec: decode_utility_ws_message turns a text
 * frame into one of three records (client id, key exchange, encrypted payload) or an error whose
 * text gives the reader's complaint with a line and column, and the build functions produce the
 * client's outgoing frames. describe and decoded_or_error turn either outcome into a single
 * string, "type|record" or "error|text", so every case is one string comparison. The cases cover
 * member order, where a "data" that comes before "type" is held and read afterwards, along with
 * array forms, nesting limits and how strictly skipped members are checked. String scanning is
 * tested at every offset, and decode_network_encrypted_payload is tested for the inner cipher
 * envelope.
 */
#include "utils/websocketclient/wire_messages.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "utils/network_encrypt_decrypt/network_encrypt_decrypt.hpp"

namespace vantic {
namespace {

// A decoded message as comparable text: "<type>|<record as JSON>".
std::string describe(const UtilityWsMessage& message) {
    // One overload per record type; std::visit needs a match for every alternative, so a new
    // message kind would stop this from compiling until it is described.
    struct Describer {
        std::string operator()(const ClientIdData& d) const { return "client_id|" + d.id; }
        std::string operator()(const DoKeyExchangeData& d) const {
            return "doKeyExchange|" + d.publickey.to_json().dump();
        }
        std::string operator()(const EncryptedPayload& d) const { return "encrypted|" + d.payload; }
    };
    return std::visit(Describer{}, message);
}

std::string decoded_or_error(std::string_view text) {
    const auto decoded = decode_utility_ws_message(text);
    // A failed decode is reported by its error text alone, prefixed so it can never equal a
    // successful description.
    return decoded ? describe(decoded.value()) : "error|" + decoded.error().text;
}

// `depth` arrays and objects nested in total, the envelope included, with the innermost arrays
// in a member that is read ("data" first, so it is buffered) or skipped (unknown, after "type").
std::string nested_frame(int depth, bool in_buffered_data) {
    // Example: nested_frame(127, true) has 125 bracket pairs inside the envelope and the "data"
    // object, so 127 levels in total. At 128 levels, the expected error columns 148 and 169 are
    // those of the bracket that opens the 128th level, right after the 22- or 42-character prefix
    // plus 126 or 127 brackets.
    if (in_buffered_data) {
        const int arrays = depth - 2;  // envelope and "data" object
        return R"({"data":{"id":"a","x":)" + std::string(arrays, '[') + std::string(arrays, ']') +
               R"(},"type":"client_id"})";
    }
    const int arrays = depth - 1;  // envelope
    return R"({"type":"client_id","data":{"id":"a"},"x":)" + std::string(arrays, '[') +
           std::string(arrays, ']') + "}";
}

// The rendering of the key "a"/"b" with null alg and null key_ops; both the seven-element array
// form and an object that omits key_ops decode to it, so an absent key_ops reads as null.
constexpr std::string_view kKeyJson =
    R"({"alg":null,"crv":"P-256","ext":true,"key_ops":null,"kty":"EC","x":"a","y":"b"})";

struct DecodeCase {
    std::string name;
    std::string text;
    std::string expected;  // describe() of the message, or "error|" and the error text
};

// Lets gtest print a failing case by its name instead of a dump of its bytes.
void PrintTo(const DecodeCase& c, std::ostream* out) {
    *out << c.name;
}

class WireDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(WireDecode, DecodesOrRefusesWithTheReadersText) {
    EXPECT_EQ(decoded_or_error(GetParam().text), GetParam().expected) << GetParam().text;
}

// The refusal columns point where reading stopped: in cut_short the text is 36 characters and EOF
// is reported at column 36; in second_value the first object ends at column 38, so the trailing
// characters start at 39. Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Table, WireDecode,
    testing::Values(
        // Member order, unknown members, array forms.
        DecodeCase{"type_first", R"({"type":"client_id","data":{"id":"abc"}})", "client_id|abc"},
        DecodeCase{"data_first", R"({"data":{"id":"abc"},"type":"client_id"})", "client_id|abc"},
        DecodeCase{"unknown_members_anywhere",
                   R"({"x":[1,{"y":null}],"type":"client_id","z":-1.5e3,)"
                   R"("data":{"more":{"a":[true,false,"\""]},"id":"abc"},"w":"}"})",
                   "client_id|abc"},
        DecodeCase{"whitespace_everywhere",
                   " {\r\n\t\"type\" : \"encrypted\" ,\n \"data\" : { \"payload\" : \"p\" } } ",
                   "encrypted|p"},
        DecodeCase{"escapes_in_strings",
                   R"({"type":"client_id","data":{"id":"\u00e9\ud83d\ude00\n\/"}})",
                   "client_id|\xC3\xA9\xF0\x9F\x98\x80\n/"},
        DecodeCase{"envelope_as_array", R"(["client_id",{"id":"abc"}])", "client_id|abc"},
        DecodeCase{"record_as_array", R"({"type":"encrypted","data":["p"]})", "encrypted|p"},
        DecodeCase{"buffered_record_as_array", R"({"data":["p"],"type":"encrypted"})",
                   "encrypted|p"},
        DecodeCase{
            "key_as_array",
            R"({"type":"doKeyExchange","data":{"publickey":["EC","P-256","a","b",true,null,null]}})",
            "doKeyExchange|" + std::string(kKeyJson)},
        DecodeCase{
            "key_with_null_alg_and_no_key_ops",
            R"({"type":"doKeyExchange","data":{"publickey":{"kty":"EC","crv":"P-256","x":"a","y":"b","ext":true,"alg":null}}})",
            "doKeyExchange|" + std::string(kKeyJson)},
        DecodeCase{
            "buffered_key_with_all_members",
            R"({"data":{"publickey":{"kty":"RSA","crv":"c","x":"a","y":"b","ext":false,"key_ops":["deriveBits"],"alg":"A"}},"type":"doKeyExchange"})",
            R"(doKeyExchange|{"alg":"A","crv":"c","ext":false,"key_ops":["deriveBits"],"kty":"RSA","x":"a","y":"b"})"},
        DecodeCase{"trailing_line_feed", "{\"type\":\"client_id\",\"data\":{\"id\":\"a\"}}\n",
                   "client_id|a"},
        DecodeCase{"depth_127_buffered", nested_frame(127, true), "client_id|a"},
        DecodeCase{"depth_127_skipped", nested_frame(127, false), "client_id|a"},

        // Refusals, with the position where reading stopped.
        DecodeCase{"not_json", "hello", "error|expected value at line 1 column 1"},
        DecodeCase{"empty", "", "error|EOF while parsing a value at line 1 column 0"},
        DecodeCase{"cut_short", R"({"type":"client_id","data":{"id":"a")",
                   "error|EOF while parsing an object at line 1 column 36"},
        DecodeCase{
            "second_value",
            R"({"type":"client_id","data":{"id":"a"}}{"type":"client_id","data":{"id":"a"}})",
            "error|trailing characters at line 1 column 39"},
        DecodeCase{"trailing_word", "{\"type\":\"client_id\",\"data\":{\"id\":\"a\"}}\n x",
                   "error|trailing characters at line 2 column 2"},
        DecodeCase{"wrong_case_type", R"({"type":"Client_id","data":{"id":"a"}})",
                   "error|unknown variant `Client_id`, expected one of `client_id`, "
                   "`doKeyExchange`, `encrypted` at line 1 column 19"},
        DecodeCase{"unknown_type_on_line_2", "{\n\"type\": \"nope\"\n}",
                   "error|unknown variant `nope`, expected one of `client_id`, `doKeyExchange`, "
                   "`encrypted` at line 2 column 14"},
        DecodeCase{
            "type_not_a_string", R"({"type":5,"data":{}})",
            "error|invalid type: integer `5`, expected variant identifier at line 1 column 9"},
        DecodeCase{"duplicate_type", R"({"type":"client_id","type":"client_id","data":{"id":"a"}})",
                   "error|duplicate field `type` at line 1 column 26"},
        DecodeCase{"duplicate_data_buffered",
                   R"({"data":{"id":"a"},"data":{"id":"b"},"type":"client_id"})",
                   "error|duplicate field `data` at line 1 column 25"},
        DecodeCase{"duplicate_data_after_record",
                   R"({"type":"client_id","data":{"id":"a"},"data":{"id":"b"}})",
                   "error|duplicate field `data` at line 1 column 44"},
        DecodeCase{"duplicate_record_member", R"({"type":"client_id","data":{"id":"a","id":"b"}})",
                   "error|duplicate field `id` at line 1 column 41"},
        DecodeCase{"duplicate_null_alg",
                   R"({"type":"doKeyExchange","data":{"publickey":{"alg":null,"alg":null}}})",
                   "error|duplicate field `alg` at line 1 column 61"},
        DecodeCase{"missing_type", R"({"data":{"id":"a"}})",
                   "error|missing field `type` at line 1 column 19"},
        DecodeCase{"empty_object", "{}", "error|missing field `type` at line 1 column 2"},
        DecodeCase{"missing_data", R"({"type":"client_id"})",
                   "error|missing field `data` at line 1 column 20"},
        DecodeCase{"missing_record_member", R"({"type":"client_id","data":{}})",
                   "error|missing field `id` at line 1 column 29"},
        DecodeCase{
            "key_without_ext",
            R"({"type":"doKeyExchange","data":{"publickey":{"kty":"EC","crv":"P-256","x":"a","y":"b"}}})",
            "error|missing field `ext` at line 1 column 86"},
        DecodeCase{"empty_envelope_array", "[]",
                   "error|invalid length 0, expected adjacently tagged enum UtilityWsMessage at "
                   "line 1 column 2"},
        DecodeCase{"envelope_array_without_record", R"(["client_id"])",
                   "error|invalid length 1, expected adjacently tagged enum UtilityWsMessage at "
                   "line 1 column 13"},
        DecodeCase{"empty_client_id_array", R"({"type":"client_id","data":[]})",
                   "error|invalid length 0, expected struct ClientIdData with 1 element at line 1 "
                   "column 29"},
        DecodeCase{"empty_key_exchange_array", R"({"type":"doKeyExchange","data":[]})",
                   "error|invalid length 0, expected struct DoKeyExchangeData with 1 element at "
                   "line 1 column 33"},
        DecodeCase{"empty_encrypted_array", R"({"type":"encrypted","data":[]})",
                   "error|invalid length 0, expected struct EncryptedPayload with 1 element at "
                   "line 1 column 29"},
        DecodeCase{
            "key_array_of_six",
            R"({"type":"doKeyExchange","data":{"publickey":["EC","P-256","x","y",true,null]}})",
            "error|invalid length 6, expected struct JsonWebKey with 7 elements at line 1 "
            "column 76"},
        DecodeCase{"record_array_too_long", R"({"type":"client_id","data":["a","b"]})",
                   "error|trailing characters at line 1 column 33"},
        DecodeCase{"buffered_record_array_too_long", R"({"data":["a","b"],"type":"client_id"})",
                   "error|invalid length 2, expected 1 element in sequence at line 1 column 37"},
        DecodeCase{"member_of_wrong_kind", R"({"type":"client_id","data":{"id":5}})",
                   "error|invalid type: integer `5`, expected a string at line 1 column 34"},
        DecodeCase{"buffered_member_of_wrong_kind", R"({"data":{"id":5},"type":"client_id"})",
                   "error|invalid type: integer `5`, expected a string at line 1 column 36"},
        DecodeCase{"record_of_wrong_kind", R"({"type":"client_id","data":"x"})",
                   "error|invalid type: string \"x\", expected struct ClientIdData at line 1 "
                   "column 30"},
        DecodeCase{"key_of_wrong_kind", R"({"type":"doKeyExchange","data":{"publickey":-2.50}})",
                   "error|invalid type: floating point `-2.5`, expected struct JsonWebKey at line "
                   "1 column 49"},
        DecodeCase{"ext_of_wrong_kind",
                   R"({"type":"doKeyExchange","data":{"publickey":{"ext":"true"}}})",
                   "error|invalid type: string \"true\", expected a boolean at line 1 column 57"},
        DecodeCase{"key_ops_element_of_wrong_kind",
                   R"({"type":"doKeyExchange","data":{"publickey":{"key_ops":[1]}}})",
                   "error|invalid type: integer `1`, expected a string at line 1 column 57"},
        DecodeCase{"key_ops_of_wrong_kind",
                   R"({"type":"doKeyExchange","data":{"publickey":{"key_ops":{}}}})",
                   "error|invalid type: map, expected a sequence at line 1 column 55"},
        DecodeCase{"envelope_of_wrong_kind", "null",
                   "error|invalid type: null, expected adjacently tagged enum UtilityWsMessage at "
                   "line 1 column 4"},
        DecodeCase{"control_character_in_string",
                   "{\"type\":\"client_id\",\"data\":{\"id\":\"a\x01\"}}",
                   "error|control character (\\u0000-\\u001F) found while parsing a string at line "
                   "1 column 36"},
        DecodeCase{"lone_surrogate", R"({"type":"client_id","data":{"id":"\udc00"}})",
                   "error|lone leading surrogate in hex escape at line 1 column 40"},
        DecodeCase{"invalid_utf8_in_string", "{\"type\":\"client_id\",\"data\":{\"id\":\"\xC3\"}}",
                   "error|invalid unicode code point at line 1 column 36"},
        DecodeCase{"trailing_comma", R"({"type":"client_id","data":{"id":"a"},})",
                   "error|trailing comma at line 1 column 39"},
        DecodeCase{"bad_skipped_value", R"({"x":[1,2 3],"type":"client_id","data":{"id":"a"}})",
                   "error|expected `,` or `]` at line 1 column 11"},
        DecodeCase{"depth_128_buffered", nested_frame(128, true),
                   "error|recursion limit exceeded at line 1 column 148"},
        DecodeCase{"depth_128_skipped", nested_frame(128, false),
                   "error|recursion limit exceeded at line 1 column 169"}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// A number whose integer part runs past 64 bits needs a fraction digit after its point, and a
// skipped member is refused for whatever a read one is refused for, so one frame is never
// accepted or refused by where "type" stands.
INSTANTIATE_TEST_SUITE_P(
    Strictness, WireDecode,
    testing::Values(
        DecodeCase{"long_integer_with_empty_fraction",
                   R"({"data":{"id":"a","n":18446744073709551616.},"type":"client_id"})",
                   "error|invalid number at line 1 column 44"},
        DecodeCase{"long_integer_with_fraction",
                   R"({"data":{"id":"a","n":18446744073709551616.0},"type":"client_id"})",
                   "client_id|a"},
        DecodeCase{"long_integer_with_empty_fraction_skipped",
                   R"({"type":"client_id","data":{"id":"a"},"n":18446744073709551616.})",
                   "error|invalid number at line 1 column 64"},
        DecodeCase{"lone_surrogate_buffered",
                   R"({"data":{"id":"a","x":"\ud83dx"},"type":"client_id"})",
                   "error|unexpected end of hex escape at line 1 column 30"},
        DecodeCase{"lone_surrogate_skipped",
                   R"({"type":"client_id","data":{"id":"a"},"x":"\ud83dx"})",
                   "error|unexpected end of hex escape at line 1 column 50"},
        DecodeCase{"lone_surrogate_in_skipped_key",
                   R"({"type":"client_id","data":{"id":"a"},"x":{"\udc00":1}})",
                   "error|lone leading surrogate in hex escape at line 1 column 50"},
        DecodeCase{"invalid_utf8_skipped",
                   "{\"type\":\"client_id\",\"data\":{\"id\":\"a\"},\"x\":\"\xC3\"}",
                   "error|invalid unicode code point at line 1 column 45"},
        DecodeCase{"number_out_of_range_buffered",
                   R"({"data":{"id":"a","x":1e400},"type":"client_id"})",
                   "error|number out of range at line 1 column 27"},
        DecodeCase{"number_out_of_range_skipped",
                   R"({"type":"client_id","data":{"id":"a"},"x":[-1e400]})",
                   "error|number out of range at line 1 column 49"},
        DecodeCase{"tiny_number_skipped", R"({"type":"client_id","data":{"id":"a"},"x":1e-400})",
                   "client_id|a"}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

TEST(WireDecode, SpecialBytesCountWhereverTheyFallInALongString) {
    // Strings are scanned in words of several bytes; a special byte must be seen at any offset.
    const std::string head = R"({"type":"client_id","data":{"id":")";
    const std::string tail = R"("}})";
    // Twenty-four offsets move the special sequence across several scanning words, while the
    // string between the quotes is always 25 characters long.
    for (std::size_t offset = 0; offset < 24; ++offset) {
        const std::string before(offset, 'a');
        const std::string after(24 - offset, 'b');
        // The 1-based column of the special byte: the head fills head.size() columns, and then
        // there are offset filler characters before it.
        const std::string column = std::to_string(head.size() + offset + 1);
        // The escaped quote decodes to a single quote character wherever it falls.
        EXPECT_EQ(decoded_or_error(head + before + "\\\"" + after + tail),
                  "client_id|" + before + "\"" + after);
        // A valid two-byte UTF-8 sequence passes through unchanged.
        EXPECT_EQ(decoded_or_error(head + before + "\xC3\xA9" + after + tail),
                  "client_id|" + before + "\xC3\xA9" + after);
        // A control byte is refused at its own column.
        EXPECT_EQ(decoded_or_error(head + before + "\x1F" + after + tail),
                  "error|control character (\\u0000-\\u001F) found while parsing a string at "
                  "line 1 column " +
                      column);
        // Invalid UTF-8 is reported at head.size() + 26, the closing quote, whatever the offset,
        // so the check is made over the whole string once it ends.
        EXPECT_EQ(decoded_or_error(head + before + "\xFF" + after + tail),
                  "error|invalid unicode code point at line 1 column " +
                      std::to_string(head.size() + 25 + 1));
        // A bare quote ends the string early; the next character, always a 'b' since at least one
        // follows, sits at head.size() + offset + 2, where a comma or closing brace was expected.
        EXPECT_EQ(decoded_or_error(head + before + "\"" + after + tail),
                  "error|expected `,` or `}` at line 1 column " +
                      std::to_string(head.size() + offset + 2));
    }
}

// The refusal without the position where reading stopped (that differs with the member order).
std::string without_position(std::string text) {
    // rfind takes the last " at line ", so the position suffix is cut even if the message text
    // contains the phrase; a text without it is returned whole.
    const std::size_t at = text.rfind(" at line ");
    return at == std::string::npos ? text : text.substr(0, at);
}

// A "data" member that comes before "type" is held until "type" says how to read it; what it
// decodes to, and why it is refused, do not depend on that, with one refusal of its own: a
// record given as a longer array than it has members (read in place, the reader meets the
// extra element where it expects the end).
TEST(WireDecode, DataBeforeTypeReadsAsDataAfterType) {
    // A data text and one kind, decoded in both member orders; data_first stays empty when both
    // orders give the same outcome.
    const struct {
        std::string_view type;
        std::string_view data;
        std::string expected;         // describe() of the message, or "error|" and the text
        // Two array cases use it: read in place, the extra element is met where the end is
        // expected ("trailing characters"), while held data is refused for its length.
        std::string data_first = "";  // when the data-first frame is refused otherwise
    } cases[] = {
        {"client_id", R"({"id":"abc"})", "client_id|abc"},
        {"client_id", R"(["abc"])", "client_id|abc"},
        {"client_id", R"( { "n" : [ -5 , 1.5e3 , { "m" : null } ] , "id" : "a\u00e9" } )",
         "client_id|a\xC3\xA9"},
        {"encrypted", R"({"payload":"p","x":[1,{"y":null}],"k":0,"k":0})", "encrypted|p"},
        {"doKeyExchange",
         R"({"publickey":{"kty":"EC","crv":"P-256","x":"a","y":"b","ext":true,"key_ops":["deriveBits"],"alg":"A"}})",
         R"(doKeyExchange|{"alg":"A","crv":"P-256","ext":true,"key_ops":["deriveBits"],"kty":"EC","x":"a","y":"b"})"},
        {"doKeyExchange", R"([["EC","P-256","a","b",true,null,null]])",
         "doKeyExchange|" + std::string(kKeyJson)},
        {"client_id", R"(["a","b"])", "error|trailing characters",
         "error|invalid length 2, expected 1 element in sequence"},
        {"doKeyExchange", R"({"publickey":["EC","P-256","a","b",true,null,null,"c"]})",
         "error|trailing characters", "error|invalid length 8, expected 7 elements in sequence"},
        {"client_id", R"({"id":5})", "error|invalid type: integer `5`, expected a string"},
        {"client_id", R"({"id":null})", "error|invalid type: null, expected a string"},
        {"client_id", R"({"id":18446744073709551616})",
         "error|invalid type: floating point `18446744073709552000`, expected a string"},
        {"client_id", R"({})", "error|missing field `id`"},
        {"client_id", R"({"id":"a","id":"b"})", "error|duplicate field `id`"},
        {"encrypted", R"([])",
         "error|invalid length 0, expected struct EncryptedPayload with 1 element"},
        {"encrypted", R"("x")",
         "error|invalid type: string \"x\", expected struct EncryptedPayload"},
        {"encrypted", R"([0,0,0])", "error|invalid type: integer `0`, expected a string"},
        {"encrypted", R"({"k":0,"k":0})", "error|missing field `payload`"},
        {"doKeyExchange", R"({"publickey":{"ext":-1.5e0}})",
         "error|invalid type: floating point `-1.5`, expected a boolean"},
        {"doKeyExchange", R"({"publickey":{"key_ops":[[]]}})",
         "error|invalid type: sequence, expected a string"},
        {"doKeyExchange", R"({"publickey":["EC","P-256","a","b",true,{},null]})",
         "error|invalid type: map, expected a sequence"},
        {"doKeyExchange",
         R"({"publickey":{"kty":"EC","crv":"P-256","x":"a","y":"b","ext":true,"alg":null,"alg":null}})",
         "error|duplicate field `alg`"},
    };
    // Both frames are built from the same data text, so only the order of the two members differs.
    for (const auto& c : cases) {
        const std::string type_first =
            R"({"type":")" + std::string(c.type) + R"(","data":)" + std::string(c.data) + "}";
        const std::string data_first =
            R"({"data":)" + std::string(c.data) + R"(,"type":")" + std::string(c.type) + R"("})";
        // Positions differ between the two orders, so only the message is compared. In these cases
        // an unknown member may repeat without refusal, and one more than the largest unsigned
        // 64-bit integer is read as a floating-point number.
        EXPECT_EQ(without_position(decoded_or_error(type_first)), c.expected) << type_first;
        EXPECT_EQ(without_position(decoded_or_error(data_first)),
                  c.data_first.empty() ? c.expected : c.data_first)
            << data_first;
    }
}

TEST(WireDecode, FrameOfTheClientDecodesToItsEnvelopeText) {
    // Whatever the envelope text holds, the frame carries it intact, quotes and all.
    const std::string envelope = R"({"encrypted":"","iv":"a+/=","tag":"\"\\"})";
    // The built frame puts "data" before "type", so this also takes the held-data path on decode.
    const auto decoded = decode_utility_ws_message(build_encrypted_frame(envelope));
    ASSERT_TRUE(decoded.ok());
    // The quotes and backslashes in the envelope are escaped when the frame is built and restored
    // exactly when it is decoded.
    EXPECT_EQ(std::get<EncryptedPayload>(decoded.value()).payload, envelope);
}

TEST(WireEncode, OutgoingFramesAreCompactWithMembersInKeyOrder) {
    // The fields in positional order: kty, crv, x, y, ext, key_ops, alg; here alg is empty and
    // renders as null.
    const JsonWebKey key{"EC",        "P-256", "X",
                         "Y",         true,    std::vector<std::string>{"deriveKey", "deriveBits"},
                         std::nullopt};
    const struct {
        std::string built;
        std::string expected;
    } cases[] = {
        {build_key_exchange_request("c1", key),
         R"({"data":{"clientid":"c1","publickey":{"alg":null,"crv":"P-256","ext":true,)"
         R"("key_ops":["deriveKey","deriveBits"],"kty":"EC","x":"X","y":"Y"}},"type":"doKeyExchange"})"},
        {build_register_message("c1", std::string("1.2.3")),
         R"({"data":{"clientid":"c1","role":"mac_utility","version":"1.2.3"},"type":"utilityregister"})"},
        {build_register_message("c\"1", std::nullopt),
         R"({"data":{"clientid":"c\"1","role":"mac_utility","version":null},"type":"utilityregister"})"},
        {build_encrypted_frame(R"({"encrypted":"","iv":"AAAA","tag":"BBBB"})"),
         R"({"data":{"payload":"{\"encrypted\":\"\",\"iv\":\"AAAA\",\"tag\":\"BBBB\"}"},"type":"encrypted"})"},
    };
    for (const auto& c : cases) {
        // The register case with a quote in the client id shows that ids are escaped inside the
        // frame rather than copied raw.
        EXPECT_EQ(c.built, c.expected);
        // Sorted member order puts "data" before "type" in every frame the client builds.
        EXPECT_TRUE(c.built.starts_with(R"({"data":)"));
    }
}

// The cipher envelope accepts an object with its three members in any order, with unknown members
// ignored, or an array in the order iv, tag, encrypted; a missing or repeated member is refused.
TEST(CipherEnvelopeDecode, RequiresAllThreeMembersOnce) {
    const struct {
        std::string_view text;
        std::string_view error;  // empty when the text decodes
    } cases[] = {
        {R"({"tag":"t","x":{},"encrypted":"e","iv":"i"})", ""},
        {R"(["i","t","e"])", ""},
        {R"({"iv":"i","encrypted":"e"})", "missing field `tag` at line 1 column 26"},
        {R"({"iv":"i","tag":"t","encrypted":"e","iv":"j"})",
         "duplicate field `iv` at line 1 column 40"},
        {R"(["i","t"])",
         "invalid length 2, expected struct EncryptedPayload with 3 elements at line 1 column 9"},
        {"not json", "expected ident at line 1 column 2"},
    };
    for (const auto& c : cases) {
        // Unlike the wire decoder's error, this error is compared and printed directly as text.
        const auto decoded = decode_network_encrypted_payload(c.text);
        if (c.error.empty()) {
            // The decoded values show how the array form maps to fields: "i" is the iv, "t" the
            // tag and "e" the encrypted text.
            ASSERT_TRUE(decoded.ok()) << c.text << ": " << decoded.error();
            EXPECT_EQ(decoded.value().iv, "i");
            EXPECT_EQ(decoded.value().tag, "t");
            EXPECT_EQ(decoded.value().encrypted, "e");
        } else {
            ASSERT_FALSE(decoded.ok()) << c.text;
            // For "not json" the reader takes the leading n as the start of null and stops at
            // column 2, where the literal breaks off.
            EXPECT_EQ(decoded.error(), c.error) << c.text;
        }
    }
}

}  // namespace
}  // namespace vantic
