/*
 * Drives the biometric panel: a scan box with progress and a hint, a device card with a connect or
 * disconnect button, an authentication card with status, countdown and error, and a hint shown in
 * place of that card. The view keeps its own state in isConnecting_, isAuthenticating_, the scan
 * progress, timerRemaining_ and authError_. Model subscriptions and a repeating timer, alive only
 * while the view is shown, update that state and then call render. render builds the displayed
 * text and visibility from inputs() through deviceSide and authSide, and skips all work when
 * nothing it shows has changed. Button actions send utility requests through the model only after
 * ensureConnected succeeds. Delayed steps go through later, guarded by a QPointer.
 */
#include "biometric_modal_view.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <chrono>

#include "biometric_session.hpp"
#include "button_styles.hpp"
#include "icon_cache.hpp"
#include "modal_parts.hpp"
#include "view_subscriptions.hpp"

namespace quillmar::views {

namespace {

QString toQString(const std::string& value) {
    return QString::fromStdString(value);
}

// White text on a filled, rounded button; at half opacity while disabled.
QString filledButtonSheet(const QColor& fill, qreal enabledOpacity, int radius, int vertical,
                          int horizontal) {
    // The first arg call fills %1 with the enabled fill and %2 with the disabled fill at half that
    // opacity; the following calls fill %3 radius, %4 vertical and %5 horizontal padding. For
    // example, enabledOpacity 0.85 gives a disabled fill at 0.425.
    return QStringLiteral(
               "QPushButton { color: white; background-color: %1; border: none;"
               " border-radius: %3px; padding: %4px %5px; }"
               " QPushButton:disabled { color: rgba(255, 255, 255, 0.5); background-color: %2; }")
        .arg(cssRgba(fill, enabledOpacity), cssRgba(fill, 0.5 * enabledOpacity))
        .arg(radius)
        .arg(vertical)
        .arg(horizontal);
}

const QColor kDisconnectRed{255, 59, 48};  // the system red
// Text, fill and border colours of the scan hint box.
const QColor kHintText{153, 102, 0};
const QColor kHintFill{255, 247, 224};
const QColor kHintStroke{237, 209, 140};

}  // namespace

BiometricModalView::BiometricModalView(const ViewEnvironment& environment, ThemeManager& theme,
                                       QWidget* parent)
    : ModalCard(theme, parent), environment_(environment), theme_(theme) {
    const AppColors& colors = theme.colors;
    const QFont caption = theme.fonts.caption;
    const QFont captionMedium = withWeight(caption, QFont::Medium);

    QVBoxLayout* card = contentLayout();
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(0);
    card->addWidget(makeHeader(QObject::tr("Biometric Authentication"), theme, 12, 12));
    // A one-pixel rule between the header and the scrolling body.
    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(
        QStringLiteral("background: %1; border: none;").arg(colors.gray2.name()));
    card->addWidget(divider);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    // Scanning box.
    scanBox_ = makeCardBox(theme);
    // The scan box holds the label and percentage row, the progress bar and the hint. render shows
    // it only when deviceSide asks for it.
    auto* scanLayout = new QVBoxLayout(scanBox_);
    scanLayout->setContentsMargins(12, 10, 12, 10);
    scanLayout->setSpacing(6);
    auto* scanRow = new QHBoxLayout;
    scanRow->addWidget(
        makeText(QObject::tr("Scanning for device…"), caption, colors.grayBody6e737c));
    scanRow->addStretch(1);
    scanPercent_ = makeText(QStringLiteral("0%"), caption, colors.grayBody6e737c);
    scanRow->addWidget(scanPercent_);
    scanLayout->addLayout(scanRow);
    scanBar_ = new QProgressBar;
    // The 0 to 100 range matches the percentage that render passes in from the scan progress.
    scanBar_->setRange(0, 100);
    scanBar_->setTextVisible(false);
    scanBar_->setFixedHeight(4);
    scanBar_->setStyleSheet(
        QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; }"
                       " QProgressBar::chunk { background: %2; border-radius: 2px; }")
            .arg(colors.gray2.name(), colors.bluePrimary1f62ff.name()));
    scanLayout->addWidget(scanBar_);
    // render controls the hint's visibility through scanHint_.
    auto* hint = new BorderedBox(kHintFill, kHintStroke, 8);
    auto* hintLayout = new QHBoxLayout(hint);
    hintLayout->setContentsMargins(10, 8, 10, 8);
    hintLayout->setSpacing(8);
    QFont warningFont = caption;
    warningFont.setPixelSize(13);
    // Top alignment keeps the warning sign beside the first line when the hint text wraps.
    hintLayout->addWidget(makeText(QStringLiteral("\u26A0"), warningFont, kHintText), 0,
                          Qt::AlignTop);
    QLabel* hintText = makeText(QObject::tr(kScanHint), caption, kHintText);
    hintText->setWordWrap(true);
    hintLayout->addWidget(hintText, 1);
    scanHint_ = hint;
    scanLayout->addWidget(scanHint_);
    column->addWidget(scanBox_);

    // Device card.
    auto* device = makeCardBox(theme);
    auto* deviceLayout = new QHBoxLayout(device);
    deviceLayout->setContentsMargins(12, 8, 12, 8);
    deviceLayout->setSpacing(8);
    auto* deviceText = new QVBoxLayout;
    deviceText->setSpacing(2);
    deviceName_ = makeText({}, withWeight(theme.fonts.body, QFont::Medium), colors.blackBody14142b);
    deviceText->addWidget(deviceName_);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    deviceStatus_ = makeText({}, captionMedium, kErrorRed);
    statusRow->addWidget(deviceStatus_);
    // A 1 by 10 bar painted in the border colour through its palette. autoFillBackground is needed
    // for the palette colour to be drawn. It is shown and hidden together with the readiness text.
    readinessSeparator_ = new QWidget;
    readinessSeparator_->setFixedSize(1, 10);
    readinessSeparator_->setAutoFillBackground(true);
    QPalette separatorPalette = readinessSeparator_->palette();
    separatorPalette.setColor(QPalette::Window, colors.borderColor);
    readinessSeparator_->setPalette(separatorPalette);
    statusRow->addWidget(readinessSeparator_);
    readiness_ = makeText({}, captionMedium, kErrorRed);
    statusRow->addWidget(readiness_);
    statusRow->addStretch(1);
    deviceText->addLayout(statusRow);
    deviceLayout->addLayout(deviceText, 1);
    // The button's style sheet is set in render, because its colour depends on whether it
    // currently disconnects.
    connection_ = new QPushButton;
    connection_->setObjectName(QStringLiteral("connectionButton"));
    connection_->setFont(captionMedium);
    connection_->setCursor(Qt::PointingHandCursor);
    deviceLayout->addWidget(connection_);
    column->addWidget(device);

    // Authentication area.
    authArea_ = new QWidget;
    auto* authLayout = new QVBoxLayout(authArea_);
    authLayout->setContentsMargins(0, 0, 0, 0);
    authLayout->setSpacing(8);
    auto* authCard = makeCardBox(theme);
    auto* authCardLayout = new QHBoxLayout(authCard);
    authCardLayout->setContentsMargins(12, 10, 12, 10);
    authCardLayout->setSpacing(12);
    auto* fingerprint = new QLabel;
    fingerprint->setFixedSize(40, 40);
    fingerprint->setPixmap(
        iconPixmap(QStringLiteral("fingerprint_2"), QSize(40, 40), devicePixelRatioF()));
    authCardLayout->addWidget(fingerprint);
    auto* authText = new QVBoxLayout;
    authText->setSpacing(2);
    authStatus_ = makeText({}, caption, colors.grayBody6e737c);
    authCountdown_ = makeText({}, caption, colors.grayBody6e737c);
    authText->addWidget(authStatus_);
    authText->addWidget(authCountdown_);
    authCardLayout->addLayout(authText, 1);
    authLayout->addWidget(authCard);
    // Translucent red fill and border for the authentication error row, which render shows only
    // while authError_ holds a value.
    auto* errorRow = new BorderedBox(QColor(239, 68, 68, 15), QColor(239, 68, 68, 51), 12);
    auto* errorLayout = new QHBoxLayout(errorRow);
    errorLayout->setContentsMargins(12, 8, 12, 8);
    authErrorText_ = makeText({}, caption, kErrorRed);
    errorLayout->addWidget(authErrorText_);
    errorLayout->addStretch(1);
    authErrorRow_ = errorRow;
    authLayout->addWidget(authErrorRow_);
    authenticate_ = new QPushButton;
    authenticate_->setObjectName(QStringLiteral("authenticateButton"));
    authenticate_->setFont(withWeight(theme.fonts.body, QFont::Medium));
    // The authenticate button keeps one style. Only its text, visibility and enabled state change
    // in render.
    authenticate_->setStyleSheet(filledButtonSheet(colors.bluePrimary1f62ff, 1.0, 12, 8, 0));
    authenticate_->setCursor(Qt::PointingHandCursor);
    authLayout->addWidget(authenticate_);
    column->addWidget(authArea_);

    // Shown in place of the authentication area whenever authSide says the card is hidden.
    connectHint_ = makeText(QObject::tr(kConnectDeviceHint), caption, colors.grayBody6e737c);
    connectHint_->setAlignment(Qt::AlignCenter);
    connectHint_->setWordWrap(true);
    connectHint_->setContentsMargins(8, 0, 8, 0);
    column->addWidget(connectHint_);
    column->addStretch(1);
    card->addWidget(makeScrollBody(body), 1);

    QObject::connect(connection_, &QPushButton::clicked, this,
                     [this] { toggleDeviceConnection(); });
    QObject::connect(authenticate_, &QPushButton::clicked, this, [this] { startAuthentication(); });

    MainViewModel& model = *environment_.model;
    // Snapshots of the values the subscriptions compare against, so their handlers run only on
    // real changes.
    lastConnected_ = model.isBluetoothConnected.get();
    // With no authDone, the bletime snapshot is absent.
    lastBletime_ = model.authDone.get() ? model.authDone.get()->bletime : std::nullopt;
    timerRemaining_ = remainingSeconds();
    // The model assigns bleAuthError on each refusal, so every assignment counts: a second
    // refusal with the same code also ends the attempt.
    subscriptions_.push_back(
        observeAssignments(model.bleAuthError, environment_, this,
                           [](BiometricModalView& view, const std::optional<std::string>& error) {
                               // The error is handled first, then the panel is redrawn.
                               view.handleAuthErrorChange(error);
                               view.render();
                           }));
    subscriptions_.push_back(observe(model.isBluetoothConnected, environment_, this,
                                     [](BiometricModalView& view, const bool& connected) {
                                         // The connection handler runs only when the value flips,
                                         // but render runs on every report.
                                         if (std::exchange(view.lastConnected_, connected) !=
                                             connected) {
                                             view.handleBluetoothConnectionChange(connected);
                                         }
                                         view.render();
                                     }));
    subscriptions_.push_back(
        observe(model.authDone, environment_, this,
                [](BiometricModalView& view, const std::optional<AuthDoneStruct>& authDone) {
                    // A new bletime goes to handleAuthDoneChange; an unchanged one only refreshes
                    // the countdown. For example, a repeat report with the same bletime just
                    // recomputes timerRemaining_.
                    const auto bletime = authDone ? authDone->bletime : std::nullopt;
                    if (std::exchange(view.lastBletime_, bletime) != bletime) {
                        view.handleAuthDoneChange(bletime);
                    } else {
                        view.timerRemaining_ = view.remainingSeconds();
                    }
                    view.render();
                }));
    // For values with no handler of their own: refresh the countdown and redraw.
    const auto rerender = [](BiometricModalView& view, const auto&) {
        view.timerRemaining_ = view.remainingSeconds();
        view.render();
    };
    subscriptions_.push_back(observe(model.bleFirstMessage, environment_, this, rerender));
    subscriptions_.push_back(observe(model.bleDeviceName, environment_, this, rerender));
    subscriptions_.push_back(observe(model.maxAuthTime, environment_, this, rerender));
    // First render, so the controls show the model's current state before any subscription fires.
    render();
}

BiometricModalView::~BiometricModalView() = default;

// Collects everything deviceSide and authSide read, mixing model values with the view's own flags.
// authBle is false when authDone is absent.
BiometricInputs BiometricModalView::inputs() const {
    const MainViewModel& model = *environment_.model;
    const auto& authDone = model.authDone.get();
    return {
        .isBluetoothConnected = model.isBluetoothConnected.get(),
        .bleFirstMessage = model.bleFirstMessage.get(),
        .bleDeviceName = model.bleDeviceName.get(),
        .isConnecting = isConnecting_,
        .isAuthenticating = isAuthenticating_,
        .authBle = authDone && authDone->ble,
        .timerRemaining = timerRemaining_,
        .maxAuthTime = model.maxAuthTime.get(),
    };
}

// Computed from authDone, maxAuthTime and the model's clock, so the countdown follows the same
// clock the model uses.
std::optional<std::int64_t> BiometricModalView::remainingSeconds() const {
    const MainViewModel& model = *environment_.model;
    return authRemainingSeconds(model.authDone.get(), model.maxAuthTime.get(), model.now());
}

// The hint shows only during a connect attempt that has not yet connected and whose progress
// passes views::showsScanHint.
bool BiometricModalView::showsScanHint() const {
    return isConnecting_ && !environment_.model->isBluetoothConnected.get() &&
           views::showsScanHint(scanProgress_);
}

void BiometricModalView::showEvent(QShowEvent* event) {
    ModalCard::showEvent(event);
    // A null timer_ means the view is not running. Each show after a hide starts again with
    // handleAppear and a new timer.
    if (!timer_) {
        handleAppear();
        QPointer<BiometricModalView> guard(this);
        // Ticks every kTickSeconds on the main queue. The guard skips ticks once the view is
        // destroyed.
        timer_ = std::make_unique<dispatch::RepeatingTimer>(
            *environment_.dispatcher, environment_.dispatcher->mainQueue(),
            dispatch::durationFromSeconds(kTickSeconds), [guard] {
                if (guard) {
                    guard->handleTimerTick();
                }
            });
    }
}

void BiometricModalView::hideEvent(QHideEvent* event) {
    // Destroying the timer stops the ticks while the panel is hidden.
    timer_.reset();
    ModalCard::hideEvent(event);
}

void BiometricModalView::handleAppear() {
    // Takes whatever error the model holds at the moment the panel appears.
    authError_ = environment_.model->bleAuthError.get();
    timerRemaining_ = remainingSeconds();
    render();
}

void BiometricModalView::handleTimerTick() {
    timerRemaining_ = remainingSeconds();
    // While a connect attempt waits, progress comes from the seconds since scanStartTime_, which
    // the first tick sets if it is missing. When not connecting, the scan is reset. While
    // connecting and already connected, progress is left as it is.
    if (isConnecting_ && !environment_.model->isBluetoothConnected.get()) {
        const dispatch::WallTime now = environment_.model->now();
        if (!scanStartTime_) {
            scanStartTime_ = now;
        }
        const double elapsed = std::chrono::duration<double>(now - *scanStartTime_).count();
        scanProgress_ = views::scanProgress(elapsed);
    } else if (!isConnecting_) {
        resetScan();
    }
    render();
}

void BiometricModalView::toggleDeviceConnection() {
    // Ignored while a connect or disconnect is already under way.
    if (isConnecting_) {
        return;
    }
    isConnecting_ = true;
    // A new attempt hides the previous error.
    authError_.reset();
    MainViewModel& model = *environment_.model;
    // Connected means this is a disconnect. The scan is reset, and isConnecting_ stays set until
    // finishDisconnect runs.
    if (model.isBluetoothConnected.get()) {
        resetScan();
        if (model.ensureConnected()) {
            model.sendUtilityAction(UtilityRequestType::bleDisconnect);
        }
        // Cleared by this delay alone, not by the device's answer.
        later(kFinishDisconnectSeconds, &BiometricModalView::finishDisconnect);
    } else {
        // The scan starts at 0 with the current model time as its start, so the first tick
        // measures from the click.
        scanProgress_ = 0;
        scanStartTime_ = model.now();
        if (model.ensureConnected()) {
            model.sendUtilityAction(UtilityRequestType::bleConnect);
        } else {
            // Nothing left: no scan for a request that was never sent.
            isConnecting_ = false;
            resetScan();
        }
    }
    render();
}

void BiometricModalView::startAuthentication() {
    // Repeated clicks during an attempt are ignored.
    if (isAuthenticating_) {
        return;
    }
    isAuthenticating_ = true;
    authError_.reset();
    MainViewModel& model = *environment_.model;
    if (model.ensureConnected()) {
        model.sendUtilityAction(UtilityRequestType::bleAuth);
    } else {
        // No request was sent, so the flag goes back and the button becomes usable again.
        isAuthenticating_ = false;
    }
    render();
}

void BiometricModalView::handleAuthErrorChange(const std::optional<std::string>& error) {
    // Any value is stored, including none, which clears the row. Only an actual error ends the
    // attempt.
    authError_ = error;
    if (error) {
        isAuthenticating_ = false;
    }
}

void BiometricModalView::handleBluetoothConnectionChange(bool connected) {
    // Connecting ends the connect attempt and its scan. Disconnecting ends any authentication in
    // progress.
    if (connected) {
        isConnecting_ = false;
        resetScan();
    } else {
        isAuthenticating_ = false;
    }
}

void BiometricModalView::handleAuthDoneChange(const std::optional<std::string>& bletime) {
    timerRemaining_ = remainingSeconds();
    MainViewModel& model = *environment_.model;
    const auto& authDone = model.authDone.get();
    // Only a BLE authentication ends the attempt. bleAuthReturnToList is set false before
    // scheduling, so one result schedules at most one return to the list.
    if (authDone && authDone->ble) {
        isAuthenticating_ = false;
        if (bletime && model.bleAuthReturnToList) {
            model.bleAuthReturnToList = false;
            later(kReturnToListSeconds, &BiometricModalView::returnToCredentialList);
        }
    }
}

void BiometricModalView::finishDisconnect() {
    // Ends the disconnect phase that toggleDeviceConnection began.
    isConnecting_ = false;
    render();
}

void BiometricModalView::returnToCredentialList() {
    // Without a connection the panel stays where it is.
    if (!environment_.model->ensureConnected()) {
        return;
    }
    QPointer<BiometricModalView> guard(this);
    // The guard drops the switch if the view is destroyed before the queue runs it.
    environment_.dispatcher->mainQueue()->async([guard] {
        if (guard) {
            guard->environment_.model->showCredentialList();
        }
    });
}

// Runs a member step after the given number of seconds on the main queue. The step is skipped if
// the view is gone by then.
void BiometricModalView::later(double seconds, void (BiometricModalView::*step)()) {
    QPointer<BiometricModalView> guard(this);
    environment_.dispatcher->asyncAfter(environment_.dispatcher->mainQueue(),
                                        dispatch::durationFromSeconds(seconds),
                                        dispatch::DispatchWorkItem::make([guard, step] {
                                            if (guard) {
                                                ((*guard).*step)();
                                            }
                                        }));
}

void BiometricModalView::resetScan() {
    scanProgress_ = 0;
    scanStartTime_.reset();
}

void BiometricModalView::render() {
    // The snapshot holds the inputs, the error, the scan progress as an integer and the hint flag.
    // The cast truncates, so progress values 42.2 and 42.9 both give 42 and do not cause a second
    // redraw.
    const Shown now{inputs(), authError_, static_cast<long long>(scanProgress_),
                    views::showsScanHint(scanProgress_)};
    if (shown_ == now) {
        return;
    }
    shown_ = now;
    // Counts only the redraws that actually changed something.
    ++renderCount_;
    const AppColors& colors = theme_.colors;

    const DeviceSide device = deviceSide(now.inputs);
    scanBox_->setVisible(device.showsScanBox);
    scanPercent_->setText(toQString(scanPercentText(scanProgress_)));
    scanBar_->setValue(static_cast<int>(now.scanPercent));
    scanHint_->setVisible(now.scanHint);
    deviceName_->setText(toQString(device.name));
    deviceStatus_->setText(QObject::tr(device.status.c_str()));
    // Green while Bluetooth is connected, otherwise red.
    setTextColor(*deviceStatus_, now.inputs.isBluetoothConnected ? colors.successGreen : kErrorRed);
    readinessSeparator_->setVisible(device.readiness.has_value());
    readiness_->setVisible(device.readiness.has_value());
    if (device.readiness) {
        readiness_->setText(QObject::tr(device.readiness->c_str()));
        // The readiness colour comes from isDeviceReady, which is separate from the connection
        // colour above.
        setTextColor(*readiness_, isDeviceReady(now.inputs) ? colors.successGreen : kErrorRed);
    }
    connection_->setText(QObject::tr(device.buttonTitle.c_str()));
    connection_->setEnabled(device.buttonEnabled);
    const QString connectionSheet =
        filledButtonSheet(device.buttonDisconnects ? kDisconnectRed : colors.bluePrimary1f62ff,
                          device.buttonDisconnects ? 0.85 : 1.0, 8, 6, 12);
    // The style sheet is replaced only when it differs, so an unchanged colour does not restyle
    // the button on every render.
    if (connection_->styleSheet() != connectionSheet) {
        connection_->setStyleSheet(connectionSheet);
    }

    const AuthSide auth = authSide(now.inputs);
    authArea_->setVisible(auth.showsCard);
    connectHint_->setVisible(!auth.showsCard);
    // Semibold while authentication is active or a BLE authentication has finished. The colour
    // below uses the same order: green for active, red for authBle, gray otherwise.
    const bool semibold = auth.state == AuthState::active || now.inputs.authBle;
    authStatus_->setFont(semibold ? withWeight(theme_.fonts.caption, QFont::DemiBold)
                                  : theme_.fonts.caption);
    authStatus_->setText(QObject::tr(auth.status.c_str()));
    setTextColor(*authStatus_, auth.state == AuthState::active ? colors.successGreen
                               : now.inputs.authBle            ? kErrorRed
                                                               : colors.grayBody6e737c);
    authCountdown_->setVisible(auth.countdown.has_value());
    authCountdown_->setText(auth.countdown ? toQString(*auth.countdown) : QString());
    // The error row's visibility follows authError_ alone, not the authentication state.
    authErrorRow_->setVisible(authError_.has_value());
    authErrorText_->setText(authError_ ? toQString(*authError_) : QString());
    authenticate_->setVisible(auth.showsButton);
    authenticate_->setText(QObject::tr(auth.buttonTitle.c_str()));
    authenticate_->setEnabled(auth.buttonEnabled);
}

}  // namespace quillmar::views
