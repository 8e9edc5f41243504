#pragma once
// The fair limit of the utility client: the least a client can do and still do what the product
// must. A caller queues a text and wakes one client thread running its own io_context; that
// thread seals it (the same envelope and frame bytes, AES-256-GCM with the key bound once),
// writes it with Beast, reads the answer, decodes it, opens it and calls the callback. No
// logging, no strand, no thread pool. Optionally it also logs the seven records the product's
// client thread logs per round trip, at the same points and with the same details, so that the
// cost of the records themselves can be told apart from the rest.

#include <cstdint>
#include <memory>
#include <string>

namespace qv_bench {

class FairClient {
  public:
    using Callback = bool (*)(const char* text);

    enum class Records { None, LikeTheClientThread };

    // Connects to the stand-in on `port`, agrees a session key with it and starts the thread.
    FairClient(std::uint16_t port, Callback callback, Records records = Records::None);
    ~FairClient();
    FairClient(const FairClient&) = delete;
    FairClient& operator=(const FairClient&) = delete;

    // From any thread; false when the queue of 64 is full, as for the product.
    bool send(std::string text);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qv_bench
