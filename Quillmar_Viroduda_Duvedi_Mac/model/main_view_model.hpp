#pragma once
// MainViewModel: the one observable object at the centre of the application. It holds every
// piece of state that the windows show as a published property, sends every request to the
// desktop app, handles every incoming utility event and owns the model's timers (desktop-login
// back-off, disconnect grace period, add-credential acknowledgement).
//
// Published properties are written on the main queue only. Requests leave from the serial
// queue "mainViewModel.vantic" in submission order. Handlers never write state directly: they
// submit a block to the main queue, so every event's changes land in a later turn of it, in
// the order the events came. Timer blocks hold the model weakly; other blocks keep it alive
// until they have run, which is why the model is always held by a shared pointer.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/dispatcher.hpp"
#include "json_value.hpp"
#include "logger_protocol.hpp"
#include "published/cancellable.hpp"
#include "published/published.hpp"
#include "session_records.hpp"
#include "shell_services.hpp"
#include "utility_payloads.hpp"
#include "utility_sender.hpp"
#include "utility_vocabulary.hpp"
#include "vault_item.hpp"

namespace quillmar {

class CredentialRecords;

// What the model uses of the world. Empty members mean the running program's: the process
// dispatcher, the global Logger, the core library's utility_ws_send_message and the shell's
// shared application delegate. Tests put a virtual clock, recorders and fakes in their place.
struct MainViewModelEnvironment {
    dispatch::Dispatcher* dispatcher = nullptr;  // must outlive the model
    LoggerProtocol* logger = nullptr;            // must outlive the model
    UtilityTextSink send;
    std::function<ShellServices*()> shell;
};

// One byte from a cryptographically secure source; false when none could be had.
using RandomByteSource = std::function<bool(std::uint8_t& byte)>;
bool systemRandomByte(std::uint8_t& byte);

class MainViewModel : public std::enable_shared_from_this<MainViewModel> {
    struct Token {};  // only create() constructs

  public:
    using WallTime = dispatch::WallTime;
    using AddCredentialCompletion = std::function<void(bool success)>;
    template <class T>
    using Published = published::Published<T>;

    // Timing of the model, in seconds.
    static constexpr double kDesktopLoginRetryInitialDelaySeconds = 1.0;
    static constexpr double kDesktopLoginRetryMaxDelaySeconds = 10.0;
    static constexpr double kDisconnectGracePeriodSeconds = 10.0;
    static constexpr double kAddCredentialAckTimeoutSeconds = 20.0;
    static constexpr double kUrlDetectedDetailsTTLSeconds = 120.0;
    static constexpr std::int64_t kDefaultMaxAuthTime = 5;

    static constexpr std::string_view kVanticQueueLabel = "mainViewModel.vantic";
    static constexpr std::string_view kStateQueueLabel = "mainViewModel.state";

    // The error codes and texts shown in errorMessage.
    static constexpr std::string_view kGenericFailureCode = "C-001";
    static constexpr std::string_view kNotConnectedMessage = "Desktop app not connected";

    // Builds the model with its initial state and logs "MainViewModel initialized in headless
    // mode". Starts nothing: no request, no timer.
    static std::shared_ptr<MainViewModel> create(MainViewModelEnvironment environment = {});
    MainViewModel(Token, MainViewModelEnvironment environment);

    MainViewModel(const MainViewModel&) = delete;
    MainViewModel& operator=(const MainViewModel&) = delete;

    // Announced before every assignment of any published property below.
    published::ObjectWillChangePublisher objectWillChange;

    Published<std::vector<Credential>> credentials{{}, &objectWillChange};
    Published<std::optional<UserDetails>> userDetails{{}, &objectWillChange};
    Published<bool> isLogoExpanded{false, &objectWillChange};
    Published<bool> isConnected{false, &objectWillChange};
    Published<bool> isAuthenticated{false, &objectWillChange};
    Published<std::optional<std::string>> errorMessage{{}, &objectWillChange};
    Published<bool> initDone{false, &objectWillChange};
    Published<std::string> phone{{}, &objectWillChange};
    // The pass phrase of the vault item cipher. Never logged.
    Published<std::string> pass{{}, &objectWillChange};
    Published<std::vector<VanticReadPass>> passData{{}, &objectWillChange};
    Published<std::optional<UrlDetectedDetails>> urlDetectedDetails{{}, &objectWillChange};
    Published<std::optional<WallTime>> urlDetectedReceivedAt{{}, &objectWillChange};
    Published<std::optional<UsableMainDataType>> personalInfo{{}, &objectWillChange};
    Published<std::optional<AuthDoneStruct>> authDone{{}, &objectWillChange};
    Published<bool> isBluetoothConnected{false, &objectWillChange};
    Published<std::optional<std::string>> bleDeviceName{{}, &objectWillChange};
    Published<bool> bleFirstMessage{false, &objectWillChange};
    Published<std::optional<std::string>> currentTabUrl{{}, &objectWillChange};
    // Minutes.
    Published<std::int64_t> maxAuthTime{kDefaultMaxAuthTime, &objectWillChange};
    Published<std::optional<std::string>> bleAuthError{{}, &objectWillChange};
    Published<bool> isAddCredentialPending{false, &objectWillChange};
    Published<std::vector<ChromeSession>> chromeSessionPasses{{}, &objectWillChange};
    Published<std::vector<VanticReadPass>> searchPassData{{}, &objectWillChange};
    Published<bool> showAddCredentialWindow{false, &objectWillChange};
    Published<bool> showCredentialListWindow{false, &objectWillChange};
    Published<bool> showUserDetailsWindow{false, &objectWillChange};
    Published<bool> showBiometricWindow{false, &objectWillChange};

    // Set by the views before they open the biometric window; the model never reads it.
    bool bleAuthReturnToList = false;

    // The serial queue that requests leave from; the views post autofill triggers to it.
    const std::shared_ptr<dispatch::DispatchQueue>& vanticQueue() const { return vanticQueue_; }

    // --- Life cycle and small state operations (main thread) ---

    // Shutdown: resets the signed-in state in a later main-queue turn, cancels every timer and
    // drops the model's subscriptions.
    void cleanup();
    // Clears the signed-in state; an add-credential request in flight ends with false.
    void resetState();
    void clearErrorMessage();
    void setErrorMessage(std::optional<std::string> message);
    void clearSearchResults();
    void clearUrlDetectedContext();
    // True while browser sessions are held, or a URL-detected context is at most 120 s old
    // (a receipt time after `now` counts as active).
    bool hasActiveUrlDetectedContext(WallTime now) const;
    // The model's clock (the dispatcher's), for callers of the test above.
    WallTime now() const;
    // The decoded records of the listed passes and of the personal information, decoded off the
    // main queue; decoding starts on first use (main queue) and lasts as long as the model.
    CredentialRecords& credentialRecords();

    // State appliers of the incoming events (main queue).
    void applyFirstThreeCredentials(std::vector<VanticReadPass> passes);
    void applyBleConnectionStatus(bool connected, std::string deviceName, bool firstMessage);
    void applyPersonalInfo(std::optional<UsableMainDataType> record);
    void removeChromeSessions(const std::string& instanceId);
    void removeChromeSession(const std::string& instanceId, const VanticReadPass& pass);

    // --- Window commands and outgoing requests (main thread unless said otherwise) ---

    void closeAllWindows();
    void showAddCredential();
    void showCredentialList();
    void showUserDetails();
    void showBiometric();
    void toggleLogoExpansion();
    bool ensureConnected();
    void requestFirstThreeCredentials();
    void requestPersonalInfoIfNeeded();
    void requestSearchCredentials(std::string query);
    void sendUtilityAction(UtilityRequestType type);
    void requestUrlFetchManual();
    // Send at once on the calling queue (the views call them on vanticQueue()).
    void triggerChromeViroduda(const std::string& instanceId, const std::string& credentialData,
                               const std::string& passtype);
    void triggerWebviewViroduda(const std::string& credentialData, const std::string& passtype);

    // --- Desktop login and initial data (main queue) ---

    void requestDesktopLogin();
    void scheduleDesktopLoginRetryIfNeeded(const MacAuthAppData& answer);
    void scheduleDesktopLoginRetry();
    void resetDesktopLoginRetry();
    void cancelPendingDisconnectCleanup();
    void requestInitialData();
    // The delay of the next login retry (1, 2, 4, 8, 10, 10... seconds).
    double desktopLoginRetryDelaySeconds() const { return desktopLoginRetryDelaySeconds_; }
    // Connection events applied so far.
    std::int64_t connectionEventSequence() const { return connectionEventSequence_; }

    // --- Adding a credential (main thread) ---

    // The completion is called exactly once, on the main queue, with the outcome; a second
    // request while one is in flight is refused at once with "C-001".
    void addCredential(const std::string& serviceName, const std::string& userName,
                       const std::string& password, const std::optional<std::string>& websiteUrl,
                       const std::optional<std::string>& notes, bool onlyBle,
                       AddCredentialCompletion completion);
    // The desktop app's answer to the request in flight.
    void finishAddCredential(bool success, const std::optional<std::string>& code);

    // A password of `length` characters from the 62 letters and digits, or from those and 26
    // symbols. Nothing when length < 1 or when random bytes cannot be had (never a shorter
    // password). Any thread.
    static std::optional<std::string> generatePassword(
        std::int64_t length, bool includeSymbols,
        const RandomByteSource& random = systemRandomByte);

    // --- Incoming utility events (main thread) ---

    // Decodes one event text from the core library, logs it and hands its data to the handler
    // of its type. Malformed and unknown events are logged and dropped.
    void handleUtilityEvent(std::string_view payload);

  private:
    using WorkItemPtr = std::shared_ptr<dispatch::DispatchWorkItem>;
    using OptionalData = std::optional<JSONValue>;

    // Queue hops. onMain keeps the model alive until the block has run.
    void onMain(std::function<void(MainViewModel&)> block);
    void onVantic(dispatch::WorkItem block);
    WorkItemPtr scheduleOnMain(double seconds, std::function<void(MainViewModel&)> block);
    bool send(UtilityRequestType type, const UtilityRequestData& data = {}) const;
    ShellServices* shell() const;
    std::string timestamp() const;

    // The opening step every event handler shares: the event's data decoded as Response;
    // nothing when there is no data (silently) or it does not decode (logged as `failure`).
    template <class Response>
    std::optional<Response> decodeEventData(const OptionalData& data, std::string_view failure,
                                            LogLevel level = LogLevel::warning) {
        if (!data) {
            return std::nullopt;
        }
        auto response = decodeUtilityPayload<Response>(*data);
        if (!response) {
            logger_.log(std::string(failure), level);
        }
        return response;
    }
    // The inner data of an event decoded as T; nothing (silently) when absent or undecodable.
    template <class T>
    static std::optional<T> innerData(const OptionalData& inner) {
        if (!inner) {
            return std::nullopt;
        }
        return decodeUtilityPayload<T>(*inner);
    }
    // An event's sub-kind as looked up from its name; an unknown one is logged at trace level
    // as "Unhandled <event> type".
    template <class Kind>
    std::optional<Kind> knownKind(std::optional<Kind> kind, std::string_view event,
                                  const std::string& name) {
        if (!kind) {
            logger_.trace("Unhandled " + std::string(event) + " type", {{"type", name}});
        }
        return kind;
    }

    // Handlers of the event kinds.
    void handleBluetoothEvent(const OptionalData& data);
    void handleDbEvent(const OptionalData& data);
    void handleGeneralEvent(const OptionalData& data);
    void handleUtilityButtonEvent(const OptionalData& data);
    void handleConnectionEvent(const OptionalData& data);
    void handleMacAuthAppData(const OptionalData& data);
    void handleFirstThreeCredentials(const OptionalData& data);
    void handleBleConnectionStatus(const OptionalData& data);
    void handlePersonalInfo(const OptionalData& data);
    void handleAddCredentialResult(const OptionalData& data);
    void handleChromeSessionClosed(const OptionalData& data);

    // Main-queue steps of the handlers.
    void applyUrlDetectedDetails(const UrlDetectedDetails& details);
    void applyLogout();
    enum class SessionEnd { logout, disconnect };
    void endSignedInSession(SessionEnd end);
    // The sign-in fields, the current tab, the URL context, personal info and authDone.
    void clearSignedInContext();
    // The URL context, personal info, authDone and the current tab, in that order.
    void clearPageAndProfileContext();
    // Wipes what has been decoded with the pass phrase (sign-out, reset).
    void forgetDecodedTexts();
    void applyConnectionEvent(bool connected);
    void scheduleDisconnectCleanup();
    void runDisconnectCleanup(std::int64_t armedAtSequence);
    void applyBleAuthResponse(const BleAuthResponsePayload& payload);

    // Steps of adding a credential.
    void sendAddCredentialRequest(std::uint64_t request, const std::string& phone,
                                  const std::string& pass, std::string plainText);
    void applyAddCredentialSendResult(std::uint64_t request, bool sent);
    void failAddCredentialRequest(std::uint64_t request, std::string_view message);
    void armAddCredentialAckTimeout(std::uint64_t request);
    void cancelAddCredentialAckTimeout();
    AddCredentialCompletion takeAddCredentialCompletion();
    // Ends the request in flight, if any, because the state it belonged to is gone.
    void abandonAddCredentialRequest();

    dispatch::Dispatcher& dispatcher_;
    LoggerProtocol& logger_;
    const UtilityTextSink sendText_;
    const std::function<ShellServices*()> shell_;

    // Plain fields, touched on the main queue only.
    std::shared_ptr<dispatch::DispatchQueue> stateQueue_;  // created, never used
    std::shared_ptr<dispatch::DispatchQueue> vanticQueue_;
    std::vector<published::AnyCancellable> cancellables_;
    std::shared_ptr<CredentialRecords> credentialRecords_;
    double desktopLoginRetryDelaySeconds_ = kDesktopLoginRetryInitialDelaySeconds;
    WorkItemPtr desktopLoginRetryWorkItem_;
    WorkItemPtr pendingDisconnectWorkItem_;
    std::int64_t connectionEventSequence_ = 0;
    WorkItemPtr addCredentialAckTimeoutWorkItem_;
    AddCredentialCompletion addCredentialCompletion_;
    // The add-credential request in flight (0: none), and whether the core library has
    // accepted it (only then can a result or the timeout end it).
    std::uint64_t addCredentialRequest_ = 0;
    std::uint64_t lastAddCredentialRequest_ = 0;
    bool addCredentialHandedOver_ = false;
};

}  // namespace quillmar
