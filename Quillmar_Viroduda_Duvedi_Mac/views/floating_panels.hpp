#pragma once
// The window management of the accessory: the logo at the bottom right, the action strip beside
// it, the credential list and the modal panels above the strip. It follows the model's five
// window flags on the main queue (every delivery acts: raising a flag twice opens two modals),
// keeps the strip beside a dragged logo and tells the model when the list is closed.
//
// The application delegate creates one at start-up, calls setupLogoWindow() and
// setupWindowObservers(), and forwards its two ShellServices operations here. Closed panels
// delete themselves; every reference here is a QPointer and every delivery is dropped once this
// object is gone. List and modal contents come from the factories (an empty card when unset).
// Main thread only.

#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "floating_panel.hpp"
#include "panel_placement.hpp"
#include "published/cancellable.hpp"
#include "shell_services.hpp"
#include "theme_manager.hpp"
#include "view_environment.hpp"

namespace quillmar::views {

struct PanelFactories {
    using Factory = std::function<QWidget*(const ViewEnvironment&, ThemeManager&)>;
    Factory credentialList;
    Factory addCredential;
    Factory userDetails;
    Factory biometric;
};

class FloatingPanels final : public ShellServices {
  public:
    static constexpr QSize kLogoSize{60, 60};
    static constexpr QSize kStripSize{252, 60};
    static constexpr QSize kPanelSize{400, 500};

    FloatingPanels(std::shared_ptr<MainViewModel> model, dispatch::Dispatcher& dispatcher,
                   LoggerProtocol& logger, ThemeManager& theme = ThemeManager::shared(),
                   PanelFactories factories = {});
    // Deletes every panel without reporting closes; queued deliveries are dropped.
    ~FloatingPanels() override;

    FloatingPanels(const FloatingPanels&) = delete;
    FloatingPanels& operator=(const FloatingPanels&) = delete;

    void setupLogoWindow();
    void setupWindowObservers();
    void handleLogoExpansion(bool expanded);
    void setupActionStripWindow();
    FloatingPanel* showModalWindow(const PanelFactories::Factory& factory, const QString& title,
                                   QSize size);
    void showCredentialListPanel();
    void bringCredentialListWindowToFrontWithoutActivation() override;
    // Closes the list and every modal panel.
    void closeAllModalWindows() override;

    void positionLogoWindowInBottomRight();
    void positionActionStripWindowAboveLogo();
    void positionModalWindowAboveActionStrip(FloatingPanel& panel);

    void windowWillClose(FloatingPanel& panel);
    void windowDidMove(FloatingPanel& panel);

    QPointer<FloatingPanel> logoWindow;
    QPointer<FloatingPanel> actionStripWindow;
    QPointer<FloatingPanel> credentialListWindow;
    // The list and modal panels in the order of opening; closed ones are removed.
    std::vector<QPointer<FloatingPanel>> modalWindows;
    std::vector<published::AnyCancellable> cancellables;

  private:
    ViewEnvironment environment() const;
    FloatingPanel* makeListOrModal(PanelKind kind, const PanelFactories::Factory& factory,
                                   const QString& title, QSize size);
    void adopt(FloatingPanel& panel);
    void placeNewPanel(FloatingPanel& panel);
    // Frame size: content plus the panel's own frame margins, or the last ones seen.
    placement::Size frameSizeOf(const FloatingPanel& panel) const;
    std::vector<placement::Screen> screens() const;
    int primaryHeight() const;
    // Moves the panel's frame to a y-up origin.
    void moveFrame(FloatingPanel& panel, placement::YUpPoint origin);
    // The top-left position that puts the panel's frame at a y-up origin.
    QPoint framePosition(const FloatingPanel& panel, placement::YUpPoint origin) const;
    // Puts the strip back where it was last placed when the window system reports it elsewhere.
    void keepStripInPlace(FloatingPanel& strip);
    // The work area of the screen the frame overlaps most, y-up.
    std::optional<placement::YUpRect> workAreaFor(const FloatingPanel& panel) const;
    void centre(FloatingPanel& panel);

    std::shared_ptr<MainViewModel> model_;
    dispatch::Dispatcher& dispatcher_;
    LoggerProtocol& logger_;
    ThemeManager& theme_;
    const PanelFactories factories_;
    QMargins lastFrameMargins_;
    // Where the strip was last placed, and the reported positions already answered since: the
    // window system reports each request late, so a report may echo an earlier placement.
    std::optional<QPoint> stripPlace_;
    std::vector<QPoint> stripEchoesAnswered_;
    std::shared_ptr<FloatingPanels*> self_;  // weak handles of deliveries see it expire
};

}  // namespace quillmar::views
