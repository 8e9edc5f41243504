/*
 * Converts a utility request between its struct and JSON. Decoding reads both keys through a
 * JsonObjectReader and lets `finish` decide whether a payload comes out. Encoding writes "type"
 * then "data". encodeUtilityRequest wraps a kind and its data into text.
 */
#include "utility_request.hpp"

namespace quillmar {

std::optional<UtilityActionPayload> UtilityActionPayload::decodeJson(JsonView json) {
    JsonObjectReader reader(json);
    UtilityActionPayload payload{
        .type = reader.required<UtilityRequestType>("type"),
        .data = reader.required<UtilityRequestData>("data"),
    };
    // Both required reads run before `finish`, so it sees the outcome of each key, not just the
    // first.
    return reader.finish(std::move(payload));
}

OrderedJson UtilityActionPayload::encodeJson() const {
    OrderedJson json = OrderedJson::object();
    json["type"] = encodeJsonValue(type);
    json["data"] = encodeJsonValue(data);
    return json;
}

JsonResult<std::string> encodeUtilityRequest(UtilityRequestType type,
                                             const UtilityRequestData& data) {
    return encodeJsonTextOf(UtilityActionPayload{.type = type, .data = data});
}

}  // namespace quillmar
