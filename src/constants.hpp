#pragma once
// The core library's process-wide slots. Each is created on first use and lives until the
// process ends: the objects behind them are never destroyed, so runtime threads still working
// at exit never meet a destroyed slot.

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

namespace vantic {

using TextCallback = bool (*)(const char*);

// NETWORKKEY: the session key as base64url text, or "unknown" while none is agreed.
inline constexpr std::string_view kUnknownNetworkKey = "unknown";
std::string network_key_copy();
void network_key_store(std::string key);

// UTILITY_APP_VERSION: the version the application gave, if any.
std::optional<std::string> utility_app_version();
void store_utility_app_version(std::string version);

// UTILITY_EVENT_CALLBACK and WRITE_TEXT_CALLBACK: set-once cells.
std::atomic<TextCallback>& utility_event_callback_slot();
std::atomic<TextCallback>& write_text_callback_slot();
// Stores `callback` if the cell is empty; true when this call filled it.
bool set_callback_once(std::atomic<TextCallback>& cell, TextCallback callback);

// WS_CONNECTED: a session key is agreed on the current connection.
std::atomic<bool>& ws_connected();

}  // namespace vantic
