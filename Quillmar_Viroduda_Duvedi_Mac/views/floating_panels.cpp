/*
 * Creates, places and tracks the accessory's logo, action strip, credential list and modal panels,
 * and keeps them tied to the model's window flags. Positions are computed by the placement
 * functions in y-up coordinates based on the primary screen's height, then converted to Qt
 * top-left positions by framePosition, using frame sizes that include window-manager margins when
 * they are known. Every callback and model delivery holds only a weak handle derived from self_,
 * so each becomes a no-op once this object is destroyed. The first titled panel is placed before
 * any frame is known and placed again when its margins arrive; the strip is moved back to its
 * computed place when the window system reports stale positions.
 */
#include "floating_panels.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cstdlib>

#include "action_strip_window_view.hpp"
#include "logo_window_view.hpp"
#include "modal_card.hpp"

namespace quillmar::views {

namespace {

// The content used for a list or modal whose factory is unset.
QWidget* emptyCard(const ViewEnvironment&, ThemeManager& theme) {
    return new ModalCard(theme);
}

}  // namespace

FloatingPanels::FloatingPanels(std::shared_ptr<MainViewModel> model,
                               dispatch::Dispatcher& dispatcher, LoggerProtocol& logger,
                               ThemeManager& theme, PanelFactories factories)
    : model_(std::move(model)),
      dispatcher_(dispatcher),
      logger_(logger),
      theme_(theme),
      factories_(std::move(factories)),
      self_(std::make_shared<FloatingPanels*>(this)) {}

FloatingPanels::~FloatingPanels() {
    // Subscriptions go first and then the self handle, so no delivery or callback reaches this
    // object while the panels are being deleted.
    cancellables.clear();
    self_.reset();
    // The list is copied so deletions do not disturb modalWindows; the credential list is also
    // adopted into modalWindows, and the QPointer check skips whichever entry has already been
    // deleted.
    std::vector<QPointer<FloatingPanel>> panels = modalWindows;
    panels.push_back(credentialListWindow);
    panels.push_back(actionStripWindow);
    panels.push_back(logoWindow);
    for (auto& panel : panels) {
        if (panel) {
            // Handlers are cleared before deletion so none of them runs into this object during
            // teardown.
            panel->onClose = nullptr;
            panel->onMove = nullptr;
            panel->onFrameMarginsArrived = nullptr;
            delete panel.data();
        }
    }
}

ViewEnvironment FloatingPanels::environment() const {
    return {model_, &dispatcher_, &logger_};
}

void FloatingPanels::setupLogoWindow() {
    logger_.info("AppDelegate setupLogoWindow called");
    if (!model_) {
        logger_.error("MainViewModel not initialized");
        // Without a model there is nothing to show, so start-up stops here.
        std::abort();
    }
    auto* view = new LogoWindowView(environment(), theme_);
    QPainterPath outline;
    // The logo window is masked to a disc of kLogoSize.
    outline.addEllipse(QRectF(QPointF(0, 0), kLogoSize));
    auto* panel = new FloatingPanel(PanelKind::logo, view, {}, outline);
    logoWindow = panel;
    std::weak_ptr<FloatingPanels*> self = self_;
    // The logo's moves drive windowDidMove, which re-places the strip and recentres the newest
    // list or modal.
    panel->onMove = [self](FloatingPanel& moved) {
        if (auto alive = self.lock()) {
            (*alive)->windowDidMove(moved);
        }
    };
    // Placed before it is first shown.
    positionLogoWindowInBottomRight();
    panel->orderFront();
}

void FloatingPanels::setupWindowObservers() {
    logger_.info("AppDelegate setupWindowObservers called");
    if (!model_) {
        return;
    }
    std::weak_ptr<FloatingPanels*> self = self_;
    const auto& queue = dispatcher_.mainQueue();
    // Values arrive in order with other main-queue work; each one acts, also a repeated true.
    const auto watch = [&](published::Published<bool>& flag,
                           std::function<void(FloatingPanels&, bool)> act) {
        flag.subscribe(queue,
                       [self, act = std::move(act)](const bool& value) {
                           if (auto alive = self.lock()) {
                               act(**alive, value);
                           }
                       })
            .store(cancellables);
    };
    // The pointer to a PanelFactories member selects the factory, so each flag opens its own kind
    // of modal; false does nothing, and every true opens a new panel.
    const auto modalOnTrue = [](PanelFactories::Factory PanelFactories::*factory, QString title) {
        return [factory, title](FloatingPanels& panels, bool value) {
            if (value) {
                panels.showModalWindow(panels.factories_.*factory, title, kPanelSize);
            }
        };
    };
    watch(model_->isLogoExpanded, [](FloatingPanels& p, bool v) { p.handleLogoExpansion(v); });
    watch(model_->showAddCredentialWindow,
          modalOnTrue(&PanelFactories::addCredential, QStringLiteral("Add Credential")));
    // Only true acts; the flag is set back to false by windowWillClose when the current list
    // closes.
    watch(model_->showCredentialListWindow, [](FloatingPanels& p, bool v) {
        if (v) {
            p.showCredentialListPanel();
        }
    });
    watch(model_->showUserDetailsWindow,
          modalOnTrue(&PanelFactories::userDetails, QStringLiteral("User Profile")));
    watch(model_->showBiometricWindow,
          modalOnTrue(&PanelFactories::biometric, QStringLiteral("Biometric Auth")));
}

void FloatingPanels::handleLogoExpansion(bool expanded) {
    logger_.info("AppDelegate handleLogoExpansion called");
    // The strip is created on first expansion and then re-placed every time, since the logo may
    // have moved; the logo is ordered front after the strip so it ends up above it.
    if (expanded) {
        if (!actionStripWindow) {
            setupActionStripWindow();
        }
        positionActionStripWindowAboveLogo();
        if (actionStripWindow) {
            actionStripWindow->orderFront();
        }
        if (logoWindow) {
            logoWindow->orderFront();
        }
    } else if (actionStripWindow) {
        // Collapsing only hides the strip; it is kept for the next expansion.
        actionStripWindow->hide();
    }
}

void FloatingPanels::setupActionStripWindow() {
    logger_.info("AppDelegate setupActionStripWindow called");
    if (!model_) {
        return;
    }
    auto* view = new ActionStripWindowView(environment(), theme_);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(QPointF(0, 0), kStripSize), ActionStripWindowView::kCornerRadius,
                           ActionStripWindowView::kCornerRadius);
    actionStripWindow = new FloatingPanel(PanelKind::actionStrip, view, {}, outline);
    std::weak_ptr<FloatingPanels*> self = self_;
    // The strip's own moves go to keepStripInPlace, which answers stale position reports.
    actionStripWindow->onMove = [self](FloatingPanel& moved) {
        if (auto alive = self.lock()) {
            (*alive)->keepStripInPlace(moved);
        }
    };
    // The strip is placed but not shown here; only handleLogoExpansion orders it front.
    positionActionStripWindowAboveLogo();
}

FloatingPanel* FloatingPanels::makeListOrModal(PanelKind kind,
                                               const PanelFactories::Factory& factory,
                                               const QString& title, QSize size) {
    QWidget* content = (factory ? factory : emptyCard)(environment(), theme_);
    // The content gets the requested size, which the FloatingPanel constructor then takes as its
    // own.
    content->setFixedSize(size);
    return new FloatingPanel(kind, content, title);
}

void FloatingPanels::adopt(FloatingPanel& panel) {
    // The credential list is adopted too, so modalWindows holds lists and modals alike.
    modalWindows.emplace_back(&panel);
    std::weak_ptr<FloatingPanels*> self = self_;
    panel.onClose = [self](FloatingPanel& closed) {
        if (auto alive = self.lock()) {
            (*alive)->windowWillClose(closed);
        }
    };
    panel.onMove = [self](FloatingPanel& moved) {
        if (auto alive = self.lock()) {
            (*alive)->windowDidMove(moved);
        }
    };
    panel.onFrameMarginsArrived = [self](FloatingPanel& mapped) {
        if (auto alive = self.lock()) {
            FloatingPanels& panels = **alive;
            // lastFrameMargins_ is the frame estimate for panels not yet mapped. While it is still
            // null, the reporting panel was placed with zero margins, so it is placed again now;
            // for example a 400x500 panel first placed as 400x500 is re-placed as 400x528 once a
            // top margin of 28 arrives.
            const QMargins margins = mapped.frameMargins().value_or(QMargins());
            const bool firstSeen = panels.lastFrameMargins_.isNull();
            panels.lastFrameMargins_ = margins;
            // Only the first panel was placed without knowing any frame.
            if (firstSeen) {
                panels.placeNewPanel(mapped);
            }
        }
    };
}

FloatingPanel* FloatingPanels::showModalWindow(const PanelFactories::Factory& factory,
                                               const QString& title, QSize size) {
    logger_.info("AppDelegate showModalWindow called");
    if (!model_) {
        return nullptr;
    }
    // Placed before it is shown, so this first placement uses lastFrameMargins_ as its frame
    // estimate; adopted after being shown.
    FloatingPanel* panel = makeListOrModal(PanelKind::modal, factory, title, size);
    placeNewPanel(*panel);
    panel->orderFront();
    adopt(*panel);
    return panel;
}

void FloatingPanels::showCredentialListPanel() {
    logger_.info("AppDelegate showCredentialListPanel called");
    if (!model_) {
        return;
    }
    if (!actionStripWindow) {
        setupActionStripWindow();
    }
    // A visible list is reused: moved back above the strip and raised. A hidden or minimised one
    // is replaced by a new panel.
    if (credentialListWindow && credentialListWindow->isShownAsVisible()) {
        positionModalWindowAboveActionStrip(*credentialListWindow);
        credentialListWindow->orderFront();
        return;
    }
    FloatingPanel* panel = makeListOrModal(PanelKind::credentialList, factories_.credentialList,
                                           QStringLiteral("List Credentials"), kPanelSize);
    placeNewPanel(*panel);
    panel->orderFront();
    // Stored before the old one closes, so that its close leaves the model's flag alone.
    QPointer<FloatingPanel> previous = credentialListWindow;
    credentialListWindow = panel;
    adopt(*panel);
    if (previous) {
        previous->close();
    }
}

void FloatingPanels::bringCredentialListWindowToFrontWithoutActivation() {
    logger_.info("AppDelegate bringCredentialListWindowToFrontWithoutActivation called");
    if (!actionStripWindow) {
        setupActionStripWindow();
    }
    // Here any existing list, hidden or minimised included, is re-placed and shown rather than
    // replaced.
    if (credentialListWindow) {
        positionModalWindowAboveActionStrip(*credentialListWindow);
        credentialListWindow->orderFront();
    } else {
        showCredentialListPanel();
    }
}

void FloatingPanels::closeAllModalWindows() {
    logger_.info("AppDelegate closeAllModalWindows called");
    // A snapshot is iterated because each close reaches windowWillClose, which erases from
    // modalWindows; the clear afterwards drops any entries that are left.
    const std::vector<QPointer<FloatingPanel>> snapshot = modalWindows;
    for (const auto& panel : snapshot) {
        if (panel) {
            panel->close();
        }
    }
    modalWindows.clear();
}

void FloatingPanels::windowWillClose(FloatingPanel& panel) {
    logger_.info("AppDelegate windowWillClose called");
    // Entries whose panel is already gone are pruned along with the closing one.
    std::erase_if(modalWindows, [&panel](const QPointer<FloatingPanel>& entry) {
        return entry.isNull() || entry.data() == &panel;
    });
    // Only the current list's close resets the model's flag; a list that was replaced leaves it
    // alone.
    if (credentialListWindow && credentialListWindow.data() == &panel) {
        credentialListWindow = nullptr;
        if (model_) {
            model_->showCredentialListWindow = false;
        }
    }
}

void FloatingPanels::windowDidMove(FloatingPanel& panel) {
    logger_.info("AppDelegate windowDidMove called");
    // Moves of any panel other than the logo are ignored here.
    if (!logoWindow || logoWindow.data() != &panel) {
        return;
    }
    positionActionStripWindowAboveLogo();
    // Null entries are pruned first so that back() is a live panel, the most recently opened list
    // or modal, which is recentred on its screen.
    std::erase_if(modalWindows,
                  [](const QPointer<FloatingPanel>& entry) { return entry.isNull(); });
    if (!modalWindows.empty()) {
        centre(*modalWindows.back());
    }
}

void FloatingPanels::positionLogoWindowInBottomRight() {
    logger_.info("AppDelegate positionLogoWindowInBottomRight called");
    const auto all = screens();
    if (!logoWindow || all.empty()) {
        return;
    }
    // screens() lists the primary screen first, so the logo goes to the primary work area.
    const placement::YUpRect work = placement::toYUp(all.front().workArea, primaryHeight());
    moveFrame(*logoWindow, placement::logoOrigin(frameSizeOf(*logoWindow), work));
}

void FloatingPanels::positionActionStripWindowAboveLogo() {
    logger_.info("AppDelegate positionActionStripWindowAboveLogo called");
    if (!logoWindow || !actionStripWindow) {
        return;
    }
    const auto work = workAreaFor(*logoWindow);
    if (!work) {
        return;
    }
    // The logo's frame is converted to y-up with the primary height, the same system the work area
    // and strip origin use.
    const placement::YUpRect logo = placement::toYUp(logoWindow->frameGeometry(), primaryHeight());
    const placement::YUpPoint origin =
        placement::stripOrigin(logo, frameSizeOf(*actionStripWindow), *work);
    // Noted before the move, whose own event reports the new place.
    stripPlace_ = framePosition(*actionStripWindow, origin);
    // Clearing the answered echoes starts a new exchange for this placement.
    stripEchoesAnswered_.clear();
    moveFrame(*actionStripWindow, origin);
}

void FloatingPanels::keepStripInPlace(FloatingPanel& strip) {
    // Nothing to do before any placement, for any other panel, or when the report already matches
    // the last placement.
    if (!stripPlace_ || actionStripWindow.data() != &strip || strip.pos() == *stripPlace_) {
        return;
    }
    // A late report of an earlier request overwrites the toolkit's idea of the position, and a
    // later move to the real place is then skipped as a no-op: ask for the place again. Once per
    // reported position, so that a window manager that keeps the strip elsewhere ends the
    // exchange.
    if (std::ranges::find(stripEchoesAnswered_, strip.pos()) != stripEchoesAnswered_.end()) {
        return;
    }
    stripEchoesAnswered_.push_back(strip.pos());
    // For example, the strip is placed at (1000, 900) and the system then reports (1000, 840) from
    // an earlier request: the strip is asked for (1000, 900) again and (1000, 840) is remembered,
    // so a second report of it is left alone.
    strip.move(*stripPlace_);
}

void FloatingPanels::positionModalWindowAboveActionStrip(FloatingPanel& panel) {
    logger_.info("AppDelegate positionModalWindowAboveActionStrip called");
    if (!actionStripWindow) {
        return;
    }
    const auto work = workAreaFor(*actionStripWindow);
    if (!work) {
        return;
    }
    const placement::YUpRect strip =
        placement::toYUp(actionStripWindow->frameGeometry(), primaryHeight());
    // The panel's origin is computed from the strip's y-up frame, the panel's frame size and the
    // strip's work area.
    moveFrame(panel, placement::panelOrigin(strip, frameSizeOf(panel), *work));
}

void FloatingPanels::placeNewPanel(FloatingPanel& panel) {
    // Created at the y-up origin; it stays there when there is no strip to stand above.
    moveFrame(panel, {0, 0});
    positionModalWindowAboveActionStrip(panel);
}

void FloatingPanels::centre(FloatingPanel& panel) {
    const auto work = workAreaFor(panel);
    if (work) {
        moveFrame(panel, placement::centredOrigin(frameSizeOf(panel), *work));
    }
}

placement::Size FloatingPanels::frameSizeOf(const FloatingPanel& panel) const {
    // Until a panel is mapped, the logo and strip count zero margins and the titled kinds count
    // the last margins seen; for example a 400x500 panel with a top margin of 28 and no others
    // measures 400x528.
    const QMargins margins = panel.frameMargins().value_or(
        panel.kind() == PanelKind::logo || panel.kind() == PanelKind::actionStrip
            ? QMargins()
            : lastFrameMargins_);
    return {static_cast<double>(panel.width() + margins.left() + margins.right()),
            static_cast<double>(panel.height() + margins.top() + margins.bottom())};
}

std::vector<placement::Screen> FloatingPanels::screens() const {
    std::vector<placement::Screen> result;
    // The primary screen goes first, so index 0 is always the primary when one exists.
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr) {
        result.push_back({primary->geometry(), primary->availableGeometry()});
    }
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) {
            result.push_back({screen->geometry(), screen->availableGeometry()});
        }
    }
    return result;
}

int FloatingPanels::primaryHeight() const {
    const QScreen* primary = QGuiApplication::primaryScreen();
    // Zero when there is no primary screen; the y-up conversions then use a zero height.
    return primary != nullptr ? primary->geometry().height() : 0;
}

void FloatingPanels::moveFrame(FloatingPanel& panel, placement::YUpPoint origin) {
    panel.move(framePosition(panel, origin));
}

QPoint FloatingPanels::framePosition(const FloatingPanel& panel, placement::YUpPoint origin) const {
    // The conversion gets the full frame height, margins included, together with the primary
    // screen's height.
    return placement::fromYUp(origin, frameSizeOf(panel).height, primaryHeight());
}

std::optional<placement::YUpRect> FloatingPanels::workAreaFor(const FloatingPanel& panel) const {
    const auto all = screens();
    // pos() of a top-level widget is its frame's top-left, so this rectangle is the whole frame,
    // margins included.
    const QRect frame(panel.pos(), QSize(static_cast<int>(frameSizeOf(panel).width),
                                         static_cast<int>(frameSizeOf(panel).height)));
    const auto index = placement::screenFor(frame, all);
    // When no screen matches the frame, callers skip positioning and the panel stays where it is.
    if (!index) {
        return std::nullopt;
    }
    return placement::toYUp(all[*index].workArea, primaryHeight());
}

}  // namespace quillmar::views
