#pragma once
// How connection state and decrypted messages reach the application: one UTF-8 JSON text per
// event, handed to the utility-event callback on the calling thread.

#include <string>
#include <string_view>

#include "app_error.hpp"

namespace vantic {

// {"data":{"connected":<bool>},"type":"connection"}
std::string connection_event_text(bool connected);
void send_connection_event(bool connected);
// Hands a decrypted text on unchanged; always succeeds, whatever the delivery did.
Status process_encrypted_message(std::string_view text);
// Calls the registered callback and waits for it. A missing callback, a NUL byte in the text or
// a false answer is only logged: the event is then lost.
void deliver_utility_event(std::string_view text);

}  // namespace vantic
