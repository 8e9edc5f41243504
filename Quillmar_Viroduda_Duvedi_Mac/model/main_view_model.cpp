/*
 * Builds MainViewModel and provides its queue plumbing and small state operations. The constructor
 * fills each empty environment member with the running program's default and makes two queues from
 * the dispatcher. onMain, onVantic and scheduleOnMain are the hops that other methods use to reach
 * the main queue, the serial request queue and delayed main-queue work. The appliers and
 * resetState write published properties at once and expect the main queue, while the clear and set
 * helpers post their writes there instead. The decoded credential records start on first use and
 * are wiped whenever the signed-in state is reset.
 */
#include "main_view_model.hpp"

#include <algorithm>
#include <utility>

#include "core_data_logger.hpp"
#include "credential_records.hpp"
#include "dispatch/thread_dispatcher.hpp"
#include "main_view_model_time.hpp"

namespace quillmar {

// The private Token makes the public constructor usable only here, so every model is owned by a
// shared pointer, which shared_from_this and weak_from_this need.
std::shared_ptr<MainViewModel> MainViewModel::create(MainViewModelEnvironment environment) {
    return std::make_shared<MainViewModel>(Token{}, std::move(environment));
}

// Members are set up in declaration order, so dispatcher_ is bound before the two queues are made
// from it.
MainViewModel::MainViewModel(Token, MainViewModelEnvironment environment)
    : dispatcher_(environment.dispatcher != nullptr ? *environment.dispatcher
                                                    : dispatch::processDispatcher()),
      logger_(environment.logger != nullptr ? *environment.logger : Logger()),
      sendText_(environment.send ? std::move(environment.send)
                                 : UtilityTextSink(sendUtilityCString)),
      shell_(environment.shell ? std::move(environment.shell)
                               : std::function<ShellServices*()>(sharedShellServices)),
      stateQueue_(
          dispatcher_.makeQueue(std::string(kStateQueueLabel), dispatch::QueueKind::concurrent)),
      vanticQueue_(dispatcher_.makeQueue(std::string(kVanticQueueLabel))) {
    logger_.info("MainViewModel initialized in headless mode");
}

// --- Plumbing ---

void MainViewModel::onMain(std::function<void(MainViewModel&)> block) {
    // Holding a strong pointer keeps the model alive until the block has run, even if every other
    // owner lets go.
    dispatcher_.mainQueue()->async(
        [self = shared_from_this(), block = std::move(block)] { block(*self); });
}

void MainViewModel::onVantic(dispatch::WorkItem block) {
    vanticQueue_->async(std::move(block));
}

MainViewModel::WorkItemPtr MainViewModel::scheduleOnMain(
    double seconds, std::function<void(MainViewModel&)> block) {
    // A weak capture lets a pending timer outlive the model: once the model is gone, the block
    // does nothing. The returned item lets the caller cancel the timer.
    std::weak_ptr<MainViewModel> weak = weak_from_this();
    auto item = dispatch::DispatchWorkItem::make([weak, block = std::move(block)] {
        if (auto self = weak.lock()) {
            block(*self);
        }
    });
    dispatcher_.asyncAfter(dispatcher_.mainQueue(), dispatch::durationFromSeconds(seconds), item);
    return item;
}

bool MainViewModel::send(UtilityRequestType type, const UtilityRequestData& data) const {
    return sendUtilityMessage(type, data, logger_, sendText_);
}

ShellServices* MainViewModel::shell() const {
    return shell_();
}

MainViewModel::WallTime MainViewModel::now() const {
    return dispatcher_.wallNow();
}

std::string MainViewModel::timestamp() const {
    return iso8601Timestamp(now());
}

// --- Life cycle ---

void MainViewModel::cleanup() {
    logger_.info("MainViewModel cleanup called");
    // Posted rather than run, so the reset lands in a later main-queue turn, while the timer
    // cancellations below take effect at once.
    onMain([](MainViewModel& self) { self.resetState(); });
    cancelAddCredentialAckTimeout();
    resetDesktopLoginRetry();
    cancelPendingDisconnectCleanup();
    cancellables_.clear();
}

CredentialRecords& MainViewModel::credentialRecords() {
    if (!credentialRecords_) {
        // Created on first call; callers on the main queue share this one instance until the model
        // goes.
        credentialRecords_ = CredentialRecords::start(*this, dispatcher_, logger_);
    }
    return *credentialRecords_;
}

void MainViewModel::forgetDecodedTexts() {
    if (credentialRecords_) {
        credentialRecords_->forget();
    }
}

void MainViewModel::resetState() {
    // Decoded texts are wiped first, and the add-credential request in flight is ended last, with
    // false, once the state it belonged to is gone.
    forgetDecodedTexts();
    credentials = {};
    userDetails = std::nullopt;
    passData = {};
    clearPageAndProfileContext();
    bleDeviceName = std::nullopt;
    maxAuthTime = kDefaultMaxAuthTime;
    bleAuthError = std::nullopt;
    isAuthenticated = false;
    abandonAddCredentialRequest();
}

void MainViewModel::clearPageAndProfileContext() {
    urlDetectedDetails = std::nullopt;
    urlDetectedReceivedAt = std::nullopt;
    chromeSessionPasses = {};
    personalInfo = std::nullopt;
    authDone = std::nullopt;
    currentTabUrl = std::nullopt;
}

void MainViewModel::clearErrorMessage() {
    // Posting means the change lands after any main-queue writes already queued, in submission
    // order.
    onMain([](MainViewModel& self) { self.errorMessage = std::nullopt; });
}

void MainViewModel::setErrorMessage(std::optional<std::string> message) {
    onMain([message = std::move(message)](MainViewModel& self) { self.errorMessage = message; });
}

void MainViewModel::clearSearchResults() {
    onMain([](MainViewModel& self) { self.searchPassData = {}; });
}

void MainViewModel::clearUrlDetectedContext() {
    onMain([](MainViewModel& self) {
        self.urlDetectedDetails = std::nullopt;
        self.urlDetectedReceivedAt = std::nullopt;
        self.chromeSessionPasses = {};
    });
}

bool MainViewModel::hasActiveUrlDetectedContext(WallTime now) const {
    // Browser sessions alone keep the context active, whatever its age.
    if (!chromeSessionPasses->empty()) {
        return true;
    }
    if (!urlDetectedDetails->has_value() || !urlDetectedReceivedAt->has_value()) {
        return false;
    }
    // Received at 10:00:00 and tested at 10:01:59, the age is 119 s and the context is active; at
    // 10:02:01 it is 121 s and it is not. A receipt time after now gives a negative age, which
    // counts as active.
    const std::chrono::duration<double> age = now - *urlDetectedReceivedAt.get();
    return age.count() <= kUrlDetectedDetailsTTLSeconds;
}

// --- State appliers ---

void MainViewModel::applyFirstThreeCredentials(std::vector<VanticReadPass> passes) {
    passData = std::move(passes);
}

void MainViewModel::applyBleConnectionStatus(bool connected, std::string deviceName,
                                             bool firstMessage) {
    isBluetoothConnected = connected;
    if (connected) {
        bleDeviceName = std::move(deviceName);
        bleFirstMessage = firstMessage;
    } else {
        bleDeviceName = std::nullopt;
    }
}

void MainViewModel::applyPersonalInfo(std::optional<UsableMainDataType> record) {
    personalInfo = std::move(record);
}

void MainViewModel::removeChromeSessions(const std::string& instanceId) {
    // Filters a copy and assigns it back, so the published property is written once, and announced
    // once, even when nothing matches.
    std::vector<ChromeSession> kept = chromeSessionPasses;
    std::erase_if(kept,
                  [&](const ChromeSession& session) { return session.instanceId == instanceId; });
    chromeSessionPasses = std::move(kept);
}

void MainViewModel::removeChromeSession(const std::string& instanceId, const VanticReadPass& pass) {
    std::vector<ChromeSession> kept = chromeSessionPasses;
    std::erase_if(kept, [&](const ChromeSession& session) {
        // Only the session of that instance holding a pass with the same uid goes; the instance's
        // other passes stay.
        return session.instanceId == instanceId && session.pass.uid == pass.uid;
    });
    chromeSessionPasses = std::move(kept);
}

}  // namespace quillmar
