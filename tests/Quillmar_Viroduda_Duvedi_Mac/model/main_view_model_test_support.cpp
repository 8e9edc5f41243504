/*
 * Implements the recording logger and shell and the ViewModelTest fixture that the MainViewModel
 * tests drive. vm() builds the model lazily with an environment whose send function parses every
 * outgoing JSON text into a SentMessage, and whose shell callback hands out the fixture's
 * RecordingShell while shellExists is true. Tests feed events through deliver(), which calls
 * handleUtilityEvent and then drains the virtual dispatcher. They then inspect sent(), the
 * logger's records and the shell's timeline. The lambdas capture this, so coreAccepts and
 * shellExists are read on each call and can be changed after the model exists.
 */
#include "main_view_model_test_support.hpp"

#include "Quillmar_Viroduda_Duvedi_Mac/views/credential_fixtures.hpp"
#include "dispatch/current_queue.hpp"

namespace qv_test {

using quillmar::LogLevel;
using quillmar::LogObject;

// Every level helper below funnels into this one method, so the lock guards all appends.
void RecordingLogger::log(std::string message, LogLevel level, LogObject object) {
    std::lock_guard lock(mutex_);
    records_.push_back({std::move(message), level, std::move(object)});
}
void RecordingLogger::info(std::string message, LogObject object) {
    log(std::move(message), LogLevel::info, std::move(object));
}
void RecordingLogger::error(std::string message, LogObject object) {
    log(std::move(message), LogLevel::error, std::move(object));
}
void RecordingLogger::warning(std::string message, LogObject object) {
    log(std::move(message), LogLevel::warning, std::move(object));
}
void RecordingLogger::success(std::string message, LogObject object) {
    log(std::move(message), LogLevel::success, std::move(object));
}
void RecordingLogger::debug(std::string message, LogObject object) {
    log(std::move(message), LogLevel::debug, std::move(object));
}
void RecordingLogger::trace(std::string message, LogObject object) {
    log(std::move(message), LogLevel::trace, std::move(object));
}

// Returns a copy taken under the lock, so callers can iterate it without holding the mutex.
std::vector<LogRecord> RecordingLogger::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

// Works on the copy from records() and takes no lock itself; the mutex is not recursive, so
// locking again here would deadlock.
std::vector<LogRecord> RecordingLogger::withMessage(const std::string& message) const {
    std::vector<LogRecord> found;
    for (auto& record : records()) {
        if (record.message == message) {
            found.push_back(record);
        }
    }
    return found;
}

int RecordingLogger::count(const std::string& message) const {
    return static_cast<int>(withMessage(message).size());
}

// A from at or past size() yields an empty vector; messagesFrom(0) gives every message.
std::vector<std::string> RecordingLogger::messagesFrom(std::size_t from) const {
    std::vector<std::string> messages;
    const auto all = records();
    for (std::size_t i = from; i < all.size(); ++i) {
        messages.push_back(all[i].message);
    }
    return messages;
}

std::size_t RecordingLogger::size() const {
    std::lock_guard lock(mutex_);
    return records_.size();
}

void RecordingLogger::clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

// An indent of -1 dumps each object on one line, and replace turns invalid UTF-8 into a
// replacement character instead of throwing. A record without details prints as null.
std::string RecordingLogger::everything() const {
    std::string text;
    for (const auto& record : records()) {
        text += record.message;
        text += ' ';
        text += record.object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        text += '\n';
    }
    return text;
}

// Clears every open window, including the list window, not only modal ones.
void RecordingShell::closeAllModalWindows() {
    timeline.push_back("closeAllModalWindows");
    openWindows.clear();
}

void RecordingShell::bringCredentialListWindowToFrontWithoutActivation() {
    timeline.push_back("bringCredentialListToFront");
    openWindows.insert("List Credentials");
}

// Each callback runs on the main queue, so the timeline only changes when the test drains the
// dispatcher. A false value is logged in the timeline but never removes a window; only
// closeAllModalWindows does. The subscriptions are kept in subscriptions_ so they stay live for
// the shell's lifetime.
void RecordingShell::observe(quillmar::MainViewModel& model,
                             quillmar::dispatch::Dispatcher& dispatcher) {
    // watch captures by reference but runs only inside observe. The stored callback copies name
    // and window because it fires later.
    const auto watch = [&](quillmar::published::Published<bool>& flag, std::string name,
                           std::string window) {
        subscriptions_.push_back(
            flag.subscribe(dispatcher.mainQueue(), [this, name, window](bool value) {
                timeline.push_back(name + (value ? "=true" : "=false"));
                if (value) {
                    openWindows.insert(window);
                }
            }));
    };
    watch(model.showAddCredentialWindow, "showAddCredentialWindow", "Add Credential");
    watch(model.showCredentialListWindow, "showCredentialListWindow", "List Credentials");
    watch(model.showUserDetailsWindow, "showUserDetailsWindow", "User Profile");
    watch(model.showBiometricWindow, "showBiometricWindow", "Biometric Auth");
    subscriptions_.push_back(model.isLogoExpanded.subscribe(
        dispatcher.mainQueue(), [this](bool value) { actionStripShown = value; }));
}

// Used where no fixture exists: every send reports success and the shell is always null.
std::shared_ptr<quillmar::MainViewModel> modelWithoutShell(
    quillmar::dispatch::Dispatcher& dispatcher, quillmar::LoggerProtocol& logger) {
    quillmar::MainViewModelEnvironment environment;
    environment.dispatcher = &dispatcher;
    environment.logger = &logger;
    environment.send = [](const std::string&) { return true; };
    environment.shell = [] { return static_cast<quillmar::ShellServices*>(nullptr); };
    return quillmar::MainViewModel::create(environment);
}

ViewModelTest::ViewModelTest() = default;

ViewModelTest::~ViewModelTest() {
    // The model goes before the dispatcher whose queues it holds.
    model_.reset();
}

// The model is created on the first call and reused afterwards. A test that sets shellExists or
// coreAccepts before or after this call still sees the change, since both are read through this.
std::shared_ptr<quillmar::MainViewModel>& ViewModelTest::vm() {
    if (!model_) {
        quillmar::MainViewModelEnvironment environment;
        environment.dispatcher = &dispatcher;
        environment.logger = &logger;
        // at() throws if the text lacks type or data, and get<std::map<std::string, std::string>>
        // throws if any data value is not a string, so such a send fails the test.
        environment.send = [this](const std::string& text) {
            SentMessage message;
            message.text = text;
            const auto json = nlohmann::json::parse(text);
            message.type = json.at("type").get<std::string>();
            message.data = json.at("data").get<std::map<std::string, std::string>>();
            // Records the label of the queue the send runs on, or an empty string when it runs
            // outside any dispatcher queue.
            auto* queue = quillmar::dispatch::currentQueue();
            message.queue = queue != nullptr ? queue->label() : "";
            std::lock_guard lock(sentMutex_);
            sent_.push_back(std::move(message));
            // The answer is read at send time, so a test can make the core refuse later messages.
            return coreAccepts;
        };
        environment.shell = [this]() -> quillmar::ShellServices* {
            return shellExists ? &shell : nullptr;
        };
        model_ = quillmar::MainViewModel::create(std::move(environment));
    }
    return model_;
}

void ViewModelTest::deliver(const std::string& eventText) {
    vm()->handleUtilityEvent(eventText);
    run();
}

// Wraps the payload as {"type":..., "data":...} and delivers its text form.
void ViewModelTest::deliver(const std::string& type, const nlohmann::json& data) {
    deliver(nlohmann::json{{"type", type}, {"data", data}}.dump());
}

void ViewModelTest::advanceSeconds(double seconds) {
    dispatcher.advance(quillmar::dispatch::durationFromSeconds(seconds));
}

// The maxauthtime of 7 differs from the model's initial 5, so tests can tell a reset apart from
// the signed-in value. The check is EXPECT, so a failed sign-in does not stop the test. Only the
// sent messages are cleared here; the logger keeps its records.
void ViewModelTest::connectAndSignIn(const std::string& pass, const std::string& phone) {
    deliver("connection", {{"connected", true}});
    deliver("macauthappdata",
            {{"isauth", true}, {"pass", pass}, {"mobileno", phone}, {"maxauthtime", 7}});
    EXPECT_TRUE(vm()->isAuthenticated.get());
    clearSent();
}

// A copy taken under the lock, safe to hold while the model keeps sending.
std::vector<SentMessage> ViewModelTest::sent() const {
    std::lock_guard lock(sentMutex_);
    return sent_;
}

std::vector<std::string> ViewModelTest::sentTypes() const {
    std::vector<std::string> types;
    for (const auto& message : sent()) {
        types.push_back(message.type);
    }
    return types;
}

void ViewModelTest::clearSent() {
    std::lock_guard lock(sentMutex_);
    sent_.clear();
}

quillmar::VanticReadPass makePass(std::int64_t id, const std::string& uid) {
    return quillmar::VanticReadPass{.id = id,
                                    .uid = uid,
                                    .name = "Pass " + uid,
                                    .url = "https://example.test/" + uid,
                                    .onlyble = false,
                                    .data = "{}",
                                    .passtype = "login",
                                    .passperiod = "0"};
}

// Converts through the passJson overload that takes a VanticReadPass, so the JSON matches makePass
// exactly.
nlohmann::json passJson(std::int64_t id, const std::string& uid) {
    return passJson(makePass(id, uid));
}

// Only weburl and clientid are set; every other field keeps its default.
quillmar::UrlDetectedDetails makeUrlDetails(const std::string& weburl) {
    quillmar::UrlDetectedDetails details;
    details.weburl = weburl;
    details.clientid = "client";
    return details;
}

}  // namespace qv_test
