#pragma once
// The action strip (252 x 60): four icon buttons (add a credential, list credentials, user
// details, biometric authentication) on a white rounded backing. The row works only while the
// desktop app is connected and the user signed in; otherwise it is dimmed to 0.35, lets the
// mouse through, and a caption says what is missing. Repaints only when the state it shows
// changes.

#include <QLabel>
#include <QWidget>
#include <vector>

#include "published/cancellable.hpp"
#include "theme_manager.hpp"
#include "view_environment.hpp"

class QGraphicsOpacityEffect;

namespace quillmar::views {

class ActionButton;

class ActionStripWindowView : public QWidget {
  public:
    static constexpr int kWidth = 252;
    static constexpr int kHeight = 60;
    static constexpr int kSpacing = 12;
    static constexpr qreal kCornerRadius = 30;
    static constexpr qreal kDisabledOpacity = 0.35;

    explicit ActionStripWindowView(ViewEnvironment environment,
                                   ThemeManager& theme = ThemeManager::shared(),
                                   QWidget* parent = nullptr);

    bool isRowEnabled() const { return connected_ && authenticated_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Queues `step` on the main queue when the desktop app is connected.
    void runIfConnected(void (*step)(MainViewModel&));
    // Queues `step` on the main queue; dropped when this view is gone by then.
    void later(void (*step)(MainViewModel&));
    void openBiometric();
    void apply(bool connected, bool authenticated);

    const ViewEnvironment environment_;
    ThemeManager& theme_;
    QWidget* row_;
    QGraphicsOpacityEffect* rowOpacity_;
    QLabel* caption_;
    bool connected_ = false;
    bool authenticated_ = false;
    bool applied_ = false;
    std::vector<published::AnyCancellable> subscriptions_;
};

}  // namespace quillmar::views
