#pragma once
// The shell's link to the core library: hands over the version, starts the core, reads its
// start-up result and registers the two callbacks through which the core calls back.
//
// The core calls back on its own threads. Each callback copies its text and queues the work on
// the main queue, the one FIFO queue that keeps events in the order the core delivered them.
// Once the bridge is shut down the callbacks refuse (false, nothing queued) and blocks queued
// before do nothing, so no work reaches objects that are being torn down.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dispatch/dispatch_queue.hpp"
#include "logger_protocol.hpp"
#include "quillmar_vantic.h"

namespace quillmar {

// The core library's C entry points the bridge calls; tests put fakes in their place.
struct CoreEntryPoints {
    void (*setUtilityVersion)(const char* version);
    char* (*init)();
    void (*freeCString)(char* text);
    void (*registerWriteTextCallback)(quillmar_vantic_text_callback callback);
    void (*registerUtilityEventCallback)(quillmar_vantic_text_callback callback);

    // The linked core library's.
    static CoreEntryPoints library();
};

// Where the callbacks' work lands, on the main thread.
class CoreBridgeClient {
  public:
    virtual ~CoreBridgeClient() = default;
    virtual void processTextWriteRequest(std::string text) = 0;
    // Logs the arrival and hands the payload to the model, when there is one.
    virtual void receiveUtilityEvent(std::string payload) = 0;
};

class CoreBridge {
  public:
    struct Environment {
        CoreEntryPoints core = CoreEntryPoints::library();
        LoggerProtocol* logger = nullptr;                          // must outlive the bridge
        std::shared_ptr<dispatch::DispatchQueue> mainQueue;        // where callback work runs
        std::function<CoreBridgeClient*()> client;                 // null: work is dropped
        std::function<std::optional<std::string>()> shortVersion;  // the bundle's
    };

    explicit CoreBridge(Environment environment);
    // Stops being the bridge the callbacks reach. The running program's bridge is never
    // destroyed: the core may call back at any moment until the process ends.
    ~CoreBridge();
    CoreBridge(const CoreBridge&) = delete;
    CoreBridge& operator=(const CoreBridge&) = delete;

    // Version hand-over, start-up, result check and callback registration. The callbacks reach
    // this bridge from then on. Main thread, once.
    void initializeVanticCore();

    // From now on the callbacks return false without queueing, and queued blocks do nothing.
    void shutDown();
    bool isShutDown() const { return shutDown_.load(std::memory_order_acquire); }

    // The C callbacks handed to the core.
    static bool writeTextCallback(const char* text);
    static bool utilityEventCallback(const char* payload);

  private:
    void sendAppVersionToCore();
    void createWriteTextCallback();
    bool onWriteText(const char* text);
    bool onUtilityEvent(const char* payload);
    // Queues `work` for the client on the main queue unless the bridge is shut down.
    bool queueForClient(std::function<void(CoreBridgeClient&)> work);

    Environment environment_;
    LoggerProtocol& logger_;
    std::atomic<bool> shutDown_{false};
};

}  // namespace quillmar
