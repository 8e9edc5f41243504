#pragma once
// The outgoing message of the utility channel: {"type": a request kind, "data": an object of
// text values}, written compactly with "type" first, e.g.
// {"type":"getfirstthreecredentials","data":{}}.

#include <map>
#include <optional>
#include <string>

#include "json_coding.hpp"
#include "utility_vocabulary.hpp"

namespace quillmar {

// A request's arguments. Structured content (a credential) travels as JSON text in a value.
using UtilityRequestData = std::map<std::string, std::string>;

struct UtilityActionPayload {
    UtilityRequestType type = UtilityRequestType::requestCurrentTabUrl;
    UtilityRequestData data;

    // Both keys required; "type" must be one of the 14 raw texts.
    static std::optional<UtilityActionPayload> decodeJson(JsonView json);
    OrderedJson encodeJson() const;
    bool operator==(const UtilityActionPayload&) const = default;
};

// The text handed to the core library. Fails (with a description free of the values) only when
// a value is not valid UTF-8.
JsonResult<std::string> encodeUtilityRequest(UtilityRequestType type,
                                             const UtilityRequestData& data);

}  // namespace quillmar
