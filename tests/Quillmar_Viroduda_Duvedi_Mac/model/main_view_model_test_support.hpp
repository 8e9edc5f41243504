#pragma once
// A MainViewModel on a virtual clock with recording stand-ins for everything it talks to: the
// logger, the core library's send function and the application shell. Time moves and queued
// blocks run only when the test says so.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dispatch/virtual_dispatcher.hpp"
#include "main_view_model.hpp"

namespace qv_test {

struct LogRecord {
    std::string message;
    quillmar::LogLevel level;
    nlohmann::json object;  // null when the record has no details
};

class RecordingLogger final : public quillmar::LoggerProtocol {
  public:
    void log(std::string message, quillmar::LogLevel level, quillmar::LogObject object) override;
    void info(std::string message, quillmar::LogObject object) override;
    void error(std::string message, quillmar::LogObject object) override;
    void warning(std::string message, quillmar::LogObject object) override;
    void success(std::string message, quillmar::LogObject object) override;
    void debug(std::string message, quillmar::LogObject object) override;
    void trace(std::string message, quillmar::LogObject object) override;

    std::vector<LogRecord> records() const;
    // The records with this message, in order.
    std::vector<LogRecord> withMessage(const std::string& message) const;
    int count(const std::string& message) const;
    // The messages logged from index `from` on, in order.
    std::vector<std::string> messagesFrom(std::size_t from) const;
    std::size_t size() const;
    // Forgets every record so far.
    void clear();
    // Every record (message and details) as one text, to look for what must never be logged.
    std::string everything() const;

  private:
    mutable std::mutex mutex_;
    std::vector<LogRecord> records_;
};

// One message handed to the core library, with the queue it left from.
struct SentMessage {
    std::string text;
    std::string type;                         // "type" of the JSON text
    std::map<std::string, std::string> data;  // "data" of the JSON text
    std::string queue;                        // label of the queue it was sent from
};

// The shell as the window commands expect it: it watches the five flags on the main queue as the
// real shell does, opens a window when its flag becomes true, and closes every list and modal
// window when asked.
class RecordingShell final : public quillmar::ShellServices {
  public:
    void closeAllModalWindows() override;
    void bringCredentialListWindowToFrontWithoutActivation() override;

    void observe(quillmar::MainViewModel& model, quillmar::dispatch::Dispatcher& dispatcher);

    // "closeAllModalWindows", "bringCredentialListToFront", "<flag>=true|false" in order.
    std::vector<std::string> timeline;
    std::set<std::string> openWindows;  // "Add Credential", "List Credentials", ...
    bool actionStripShown = false;

  private:
    std::vector<quillmar::published::AnyCancellable> subscriptions_;
};

class ViewModelTest : public ::testing::Test {
  public:
    ViewModelTest();
    ~ViewModelTest() override;

    // Builds the model (tests that need a different environment call it themselves first).
    std::shared_ptr<quillmar::MainViewModel>& vm();

    // Hands an event to the model as the shell does, then runs what it queued.
    void deliver(const std::string& eventText);
    void deliver(const std::string& type, const nlohmann::json& data);
    // Runs queued blocks (no time passes).
    void run() { dispatcher.runUntilIdle(); }
    void advanceSeconds(double seconds);

    // The connection comes up and the user is signed in with the given pass; the messages and
    // log records this produced are then forgotten.
    void connectAndSignIn(const std::string& pass = "passphrase-1",
                          const std::string& phone = "5550100");

    std::vector<SentMessage> sent() const;
    std::vector<std::string> sentTypes() const;
    void clearSent();

    quillmar::dispatch::VirtualDispatcher dispatcher;
    RecordingLogger logger;
    RecordingShell shell;
    bool shellExists = true;
    bool coreAccepts = true;  // what the send function answers

  private:
    mutable std::mutex sentMutex_;
    std::vector<SentMessage> sent_;
    std::shared_ptr<quillmar::MainViewModel> model_;
};

// A model with no shell whose sends are all accepted, on any dispatcher (benchmarks and tests
// with real threads).
std::shared_ptr<quillmar::MainViewModel> modelWithoutShell(
    quillmar::dispatch::Dispatcher& dispatcher, quillmar::LoggerProtocol& logger);

// A stored pass for the lists.
quillmar::VanticReadPass makePass(std::int64_t id, const std::string& uid);
nlohmann::json passJson(std::int64_t id, const std::string& uid);
// A URL-detected context without passes or instance.
quillmar::UrlDetectedDetails makeUrlDetails(const std::string& weburl);

}  // namespace qv_test
