/*
 * Connects the core library's C entry points to the shell. initializeVanticCore publishes this
 * bridge in activeBridge, sends the version, calls the core's init and decodes the JSON it
 * returns; only on success does it register the two static callbacks. The callbacks find the
 * bridge through activeBridge, copy their text and queue the work on the main queue, where the
 * client is looked up when the work runs. The shut-down flag is checked before queuing and again
 * inside the queued block.
 */
#include "core_bridge.hpp"

#include <nlohmann/json.hpp>

#include "unicode_text.hpp"
#include "utils/common/json_sax.hpp"

namespace quillmar {
namespace {

// The bridge the C callbacks reach (they carry no context of their own).
std::atomic<CoreBridge*> activeBridge{nullptr};

// Holds only the fields the bridge uses: "error" is type-checked but not kept.
struct MainResponse {
    bool success = false;
    std::optional<std::string> details;
};

// The start-up result {"success": Bool, "error": String?, "details": String?}; nothing when the
// text is not UTF-8, not such an object or nested past the cap of text from outside.
std::optional<MainResponse> decodeMainResponse(const std::string& text) {
    if (!isValidUtf8(text)) {
        return std::nullopt;
    }
    auto parsed = vantic::json_sax::parse_tree(text, vantic::json_sax::kMaxNestingDepth);
    if (!parsed) {
        return std::nullopt;
    }
    const nlohmann::json& json = parsed.value();
    if (!json.is_object() || !json.contains("success") || !json["success"].is_boolean()) {
        return std::nullopt;
    }
    MainResponse response;
    response.success = json["success"].get<bool>();
    // For example, {"success":true,"details":"ok"} gives success with details "ok", while
    // {"success":true,"error":5} or {"success":"yes"} gives nothing.
    for (const char* key : {"error", "details"}) {
        if (json.contains(key) && !json[key].is_null() && !json[key].is_string()) {
            return std::nullopt;
        }
    }
    // A null or absent "details" leaves the field empty, and the caller then logs "No details".
    if (json.contains("details") && json["details"].is_string()) {
        response.details = json["details"].get<std::string>();
    }
    return response;
}

// The text as the log can hold it: bytes that are not UTF-8 become U+FFFD.
std::string loggableText(const std::string& text) {
    if (isValidUtf8(text)) {
        return text;
    }
    // Dumping with the replace handler turns each bad byte sequence into U+FFFD, and parsing the
    // quoted result back removes the quotes and escapes.
    const std::string quoted =
        nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // A dumped string is one flat, valid JSON string: the parse does not fail.
    auto parsed = vantic::json_sax::parse_tree(quoted, vantic::json_sax::kMaxNestingDepth);
    return parsed && parsed.value().is_string() ? parsed.value().get<std::string>() : std::string();
}

}  // namespace

CoreEntryPoints CoreEntryPoints::library() {
    // The order follows the struct's fields: version, init, free, then the two registrations.
    return {&set_utility_version, &quillmar_vantic_init, &quillmar_vantic_free_cstring,
            &register_write_text_callback, &register_utility_event_callback};
}

CoreBridge::CoreBridge(Environment environment)
    : environment_(std::move(environment)), logger_(*environment_.logger) {}

CoreBridge::~CoreBridge() {
    CoreBridge* self = this;
    // Clears activeBridge only while it still names this bridge, so a newer bridge stays
    // reachable.
    activeBridge.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

void CoreBridge::initializeVanticCore() {
    // Published first, so the callbacks find this bridge from the moment they are registered.
    activeBridge.store(this, std::memory_order_release);
    sendAppVersionToCore();
    char* result = environment_.core.init();
    if (result == nullptr) {
        logger_.error("Vantic core initialization returned null pointer");
        return;
    }
    // The text is copied before freeCString, so the decode and the log read memory that is still
    // valid. The core's string goes back through the core's own free in both branches.
    const std::string text(result);
    const auto response = decodeMainResponse(text);
    // On a failed or undecodable result, as on a null one, the callbacks are not registered.
    if (!response || !response->success) {
        logger_.error("Vantic core initialization failed", {{"raw", loggableText(text)}});
        environment_.core.freeCString(result);
        return;
    }
    environment_.core.freeCString(result);
    logger_.success("Vantic core initialized successfully",
                    {{"details", response->details.value_or("No details")}});
    createWriteTextCallback();
    environment_.core.registerUtilityEventCallback(&CoreBridge::utilityEventCallback);
    logger_.success("Utility event callback registered successfully");
}

void CoreBridge::sendAppVersionToCore() {
    if (!environment_.shortVersion) {
        return;
    }
    if (const auto version = environment_.shortVersion()) {
        // The C string points into the local optional and is valid only during this call.
        environment_.core.setUtilityVersion(version->c_str());
    }
}

void CoreBridge::createWriteTextCallback() {
    logger_.info("AppDelegate createWriteTextCallback called");
    environment_.core.registerWriteTextCallback(&CoreBridge::writeTextCallback);
    logger_.success("Write text callback registered successfully");
}

void CoreBridge::shutDown() {
    shutDown_.store(true, std::memory_order_release);
}

bool CoreBridge::writeTextCallback(const char* text) {
    // A callback that arrives while no bridge is published returns false.
    CoreBridge* bridge = activeBridge.load(std::memory_order_acquire);
    return bridge != nullptr && bridge->onWriteText(text);
}

bool CoreBridge::utilityEventCallback(const char* payload) {
    CoreBridge* bridge = activeBridge.load(std::memory_order_acquire);
    return bridge != nullptr && bridge->onUtilityEvent(payload);
}

bool CoreBridge::onWriteText(const char* text) {
    if (isShutDown()) {
        return false;
    }
    logger_.info("createWriteTextCallback called");
    if (text == nullptr) {
        logger_.warning("WriteTextCallback: Received null pointer");
        return false;
    }
    // The work runs later on the main queue, so it carries its own copy rather than the core's
    // pointer.
    std::string copy(text);
    logger_.debug("WriteTextCallback: Received text request");
    return queueForClient([copy = std::move(copy)](CoreBridgeClient& client) mutable {
        client.processTextWriteRequest(std::move(copy));
    });
}

bool CoreBridge::onUtilityEvent(const char* payload) {
    // Unlike a write request, a null payload is refused without a log line.
    if (payload == nullptr || isShutDown()) {
        return false;
    }
    return queueForClient([copy = std::string(payload)](CoreBridgeClient& client) mutable {
        client.receiveUtilityEvent(std::move(copy));
    });
}

bool CoreBridge::queueForClient(std::function<void(CoreBridgeClient&)> work) {
    if (isShutDown()) {
        return false;
    }
    // The block captures this, so the bridge must outlive every block queued here. The checks are
    // repeated because shutDown may have been called, or the client gone, while the block waited.
    environment_.mainQueue->async([this, work = std::move(work)] {
        if (isShutDown() || !environment_.client) {
            return;
        }
        if (CoreBridgeClient* client = environment_.client()) {
            work(*client);
        }
    });
    // True means queued, not delivered: the block may still do nothing.
    return true;
}

}  // namespace quillmar
