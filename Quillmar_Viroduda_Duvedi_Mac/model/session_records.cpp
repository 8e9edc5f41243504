/*
 * Converts the signed-in user and stored credentials to and from JSON objects, and rebuilds the
 * list of offered sessions after a browser-extension instance offers passes. Each decoder reads
 * its fields through a JsonObjectReader and lets the reader's recorded failures decide the result.
 * Credential also checks its identifier text and creation time after the reads. The two time
 * helpers in the anonymous namespace convert between the system clock and seconds since 2001-01-01
 * UTC.
 */
#include "session_records.hpp"

#include <cmath>
#include <string_view>
#include <unordered_map>

namespace quillmar {
namespace {

// 2001-01-01 00:00:00 UTC in seconds since the Unix epoch.
constexpr double kReferenceDateUnixSeconds = 978307200.0;

// Fractions of a second are kept in the double. For example, a time of 978307260 Unix seconds
// gives 60.0.
double secondsSinceReferenceDate(std::chrono::system_clock::time_point time) {
    const std::chrono::duration<double> sinceEpoch = time.time_since_epoch();
    return sinceEpoch.count() - kReferenceDateUnixSeconds;
}

std::optional<std::chrono::system_clock::time_point> timeFromReferenceSeconds(double seconds) {
    // For example, 60.0 becomes 978307260 Unix seconds. A NaN or infinite input stays non-finite
    // after the addition and is caught below.
    const double unixSeconds = seconds + kReferenceDateUnixSeconds;
    // Beyond roughly +-292 years the clock's nanosecond count would overflow.
    if (!std::isfinite(unixSeconds) || std::fabs(unixSeconds) > 9.0e9) {
        // Credential::decodeJson treats this as a bad record and returns nothing.
        return std::nullopt;
    }
    // duration_cast from a double truncates toward zero, so any part below the clock's tick is
    // dropped.
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(unixSeconds)));
}

}  // namespace

// Works in two passes: first it finds the last index of each uid, then it copies the kept sessions
// and appends the new ones in the order of `passes`.
std::vector<ChromeSession> sessionsAfterOffer(const std::vector<ChromeSession>& sessions,
                                              const std::string& instanceId,
                                              const std::vector<VanticReadPass>& passes) {
    // Of several passes with one uid only the last survives: each later one removes the
    // session the earlier one added.
    std::unordered_map<std::string_view, std::size_t> lastOffer;
    lastOffer.reserve(passes.size());
    for (std::size_t i = 0; i < passes.size(); ++i) {
        // insert_or_assign overwrites the index, so each uid ends up mapped to its last position.
        // The string_view keys point into `passes`, which outlives the map.
        lastOffer.insert_or_assign(std::string_view(passes[i].uid), i);
    }
    std::vector<ChromeSession> result;
    result.reserve(sessions.size() + lastOffer.size());
    for (const ChromeSession& session : sessions) {
        // Sessions of other instances, and this instance's sessions for uids not offered now, keep
        // their order at the front.
        if (session.instanceId != instanceId || !lastOffer.contains(session.pass.uid)) {
            result.push_back(session);
        }
    }
    for (std::size_t i = 0; i < passes.size(); ++i) {
        // Only the last pass with each uid adds a session. For example, uids a, b, a at indices 0,
        // 1, 2 give sessions for b (index 1), then a (index 2).
        if (lastOffer.at(passes[i].uid) == i) {
            result.push_back(
                ChromeSession{.id = Uuid::random(), .instanceId = instanceId, .pass = passes[i]});
        }
    }
    return result;
}

std::optional<UserDetails> UserDetails::decodeJson(JsonView json) {
    JsonObjectReader reader(json);
    UserDetails record{
        .name = reader.required<std::string>("name"),
        .email = reader.required<std::string>("email"),
        .deviceId = reader.required<std::string>("deviceId"),
    };
    // finish receives the record after all three required reads, and the reads made on this reader
    // decide whether it is returned.
    return reader.finish(std::move(record));
}

OrderedJson UserDetails::encodeJson() const {
    OrderedJson json = OrderedJson::object();
    json["name"] = name;
    json["email"] = email;
    json["deviceId"] = deviceId;
    return json;
}

std::optional<Credential> Credential::decodeJson(JsonView json) {
    JsonObjectReader reader(json);
    // The id is read as text here and parsed only after every field has been read successfully.
    const std::string idText = reader.required<std::string>("id");
    Credential record{
        .title = reader.required<std::string>("title"),
        .username = reader.required<std::string>("username"),
        .password = reader.required<std::string>("password"),
        .url = reader.optional<std::string>("url"),
        .notes = reader.optional<std::string>("notes"),
    };
    const double created = reader.required<double>("createdAt");
    // A missing or mistyped field stops decoding before the id and time are parsed.
    if (reader.failed()) {
        return std::nullopt;
    }
    const auto id = Uuid::fromString(idText);
    const auto createdAt = timeFromReferenceSeconds(created);
    // An id that does not parse as a UUID, or a time outside the clock's range, drops the whole
    // credential.
    if (!id || !createdAt) {
        return std::nullopt;
    }
    record.id = *id;
    record.createdAt = *createdAt;
    return record;
}

OrderedJson Credential::encodeJson() const {
    OrderedJson json = OrderedJson::object();
    json["id"] = id.uuidString();
    json["title"] = title;
    json["username"] = username;
    json["password"] = password;
    // An absent url or notes leaves the key out instead of writing null, matching the optional
    // reads in decodeJson.
    if (url) {
        json["url"] = *url;
    }
    if (notes) {
        json["notes"] = *notes;
    }
    json["createdAt"] = encodeJsonValue(secondsSinceReferenceDate(createdAt));
    return json;
}

}  // namespace quillmar
