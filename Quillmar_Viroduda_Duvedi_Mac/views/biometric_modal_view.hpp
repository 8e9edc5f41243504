#pragma once
// The "Biometric Auth" panel's card: asks the desktop app to connect or disconnect the
// fingerprint reader, shows the scan's progress, starts an authentication on the device and
// counts down its validity. Every result comes back as model state; the panel keeps only its
// two in-flight flags, the shown error and the scan's start.
//
// A 0.1 s tick runs on the model's dispatcher while the panel is shown; it recomputes the
// countdown and the scan bar and repaints only when something shown has changed.

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "biometric_presentation.hpp"
#include "dispatch/repeating_timer.hpp"
#include "modal_card.hpp"
#include "published/cancellable.hpp"
#include "view_environment.hpp"

namespace quillmar::views {

class BorderedBox;

class BiometricModalView : public ModalCard {
  public:
    static constexpr double kTickSeconds = 0.1;
    static constexpr double kFinishDisconnectSeconds = 1.0;
    static constexpr double kReturnToListSeconds = 0.8;

    explicit BiometricModalView(const ViewEnvironment& environment,
                                ThemeManager& theme = ThemeManager::shared(),
                                QWidget* parent = nullptr);
    ~BiometricModalView() override;

    void toggleDeviceConnection();
    void startAuthentication();

    bool isConnecting() const { return isConnecting_; }
    bool isAuthenticating() const { return isAuthenticating_; }
    double scanProgress() const { return scanProgress_; }
    // What the panel shows now.
    DeviceSide shownDeviceSide() const { return deviceSide(inputs()); }
    AuthSide shownAuthSide() const { return authSide(inputs()); }
    const std::optional<std::string>& shownAuthError() const { return authError_; }
    bool showsScanHint() const;
    int renderCount() const { return renderCount_; }

    QPushButton* connectionButton() const { return connection_; }
    QPushButton* authenticateButton() const { return authenticate_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    struct Shown {
        BiometricInputs inputs;
        std::optional<std::string> authError;
        long long scanPercent = 0;
        bool scanHint = false;
        bool operator==(const Shown&) const = default;
    };

    BiometricInputs inputs() const;
    std::optional<std::int64_t> remainingSeconds() const;
    void handleAppear();
    void handleTimerTick();
    void handleAuthErrorChange(const std::optional<std::string>& error);
    void handleBluetoothConnectionChange(bool connected);
    void handleAuthDoneChange(const std::optional<std::string>& bletime);
    void finishDisconnect();
    void returnToCredentialList();
    // Runs `step` on the main queue after `seconds`; dropped once the panel is gone.
    void later(double seconds, void (BiometricModalView::*step)());
    void resetScan();
    // Updates the widgets when something shown has changed.
    void render();

    const ViewEnvironment environment_;
    ThemeManager& theme_;

    bool isConnecting_ = false;
    bool isAuthenticating_ = false;
    std::optional<std::string> authError_;
    std::optional<std::int64_t> timerRemaining_;
    double scanProgress_ = 0;
    std::optional<dispatch::WallTime> scanStartTime_;
    // The last values the change handlers saw, to react to real changes only.
    bool lastConnected_ = false;
    std::optional<std::string> lastBletime_;

    std::unique_ptr<dispatch::RepeatingTimer> timer_;
    std::optional<Shown> shown_;
    int renderCount_ = 0;

    BorderedBox* scanBox_;
    QLabel* scanPercent_;
    QProgressBar* scanBar_;
    QWidget* scanHint_;
    QLabel* deviceName_;
    QLabel* deviceStatus_;
    QWidget* readinessSeparator_;
    QLabel* readiness_;
    QPushButton* connection_;
    QWidget* authArea_;
    QLabel* authStatus_;
    QLabel* authCountdown_;
    QWidget* authErrorRow_;
    QLabel* authErrorText_;
    QPushButton* authenticate_;
    QLabel* connectHint_;
    std::vector<published::AnyCancellable> subscriptions_;
};

}  // namespace quillmar::views
