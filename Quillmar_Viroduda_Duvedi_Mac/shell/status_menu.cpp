#include "status_menu.hpp"

#include <QAction>
#include <QCursor>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSvgRenderer>
#include <QSystemTrayIcon>

namespace quillmar {
namespace {

QAction* addCommand(QMenu& menu, const char* title, const QKeySequence& shortcut,
                    const std::function<void()>& action) {
    QAction* item = menu.addAction(QString::fromUtf8(title));
    item->setShortcut(shortcut);
    // Only the menu holds the action, so the shortcut is live only while the menu is open.
    QObject::connect(item, &QAction::triggered, item, [action] {
        if (action) {
            action();
        }
    });
    return item;
}

// Qt matches shortcuts only for actions reachable from a window or a menu bar, never for those
// of a menu popped up on its own, so the open menu matches its actions' shortcuts itself.
class MenuShortcuts final : public QObject {
  public:
    explicit MenuShortcuts(QMenu& menu) : QObject(&menu), menu_(menu) {
        menu.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &menu_ || event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        for (QAction* action : menu_.actions()) {
            if (!action->shortcut().isEmpty() && action->shortcut() == pressed &&
                action->isEnabled()) {
                menu_.hide();
                action->trigger();
                return true;
            }
        }
        return false;
    }

  private:
    QMenu& menu_;
};

}  // namespace

QIcon StatusMenu::applicationIcon() {
    QSvgRenderer renderer(QStringLiteral(":/shell/app_icon.svg"));
    QIcon icon;
    for (const int side : {16, 22, 24, 32, 48, 64, 128}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

StatusMenu::StatusMenu(bool startAtLoginEnabled, StatusMenuActions actions)
    : actions_(std::move(actions)), menu_(std::make_unique<QMenu>()) {
    QMenu& menu = *menu_;
    QAction* heading = menu.addAction(QString::fromUtf8(kHeading));
    heading->setEnabled(false);
    menu.addSeparator();

    startAtLogin_ = addCommand(menu, kStartAtLogin, QKeySequence(), {});
    startAtLogin_->setCheckable(true);
    startAtLogin_->setChecked(startAtLoginEnabled);
    QObject::connect(startAtLogin_, &QAction::triggered, startAtLogin_, [this](bool flipped) {
        // Qt has already flipped the mark; the toggle's outcome decides it.
        setStartAtLoginChecked(!flipped);
        if (actions_.toggleStartAtLogin) {
            actions_.toggleStartAtLogin();
        }
    });
    addCommand(menu, kExportLogs, QKeySequence(Qt::CTRL | Qt::Key_E), actions_.exportLogsAsCSV);
    addCommand(menu, kQuit, QKeySequence(Qt::CTRL | Qt::Key_Q), actions_.quitApplication);
    new MenuShortcuts(menu);  // owned by the menu

    trayIcon_ = std::make_unique<QSystemTrayIcon>(applicationIcon());
    trayIcon_->setToolTip(QString::fromUtf8(kHeading));
    QObject::connect(
        trayIcon_.get(), &QSystemTrayIcon::activated, menu_.get(),
        [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) {
                menu_->popup(QCursor::pos());
            }
        });
    trayIcon_->show();
}

StatusMenu::~StatusMenu() {
    trayIcon_.reset();  // before the menu its clicks open
}

void StatusMenu::setStartAtLoginChecked(bool checked) {
    const QSignalBlocker block(startAtLogin_);
    startAtLogin_->setChecked(checked);
}

}  // namespace quillmar
