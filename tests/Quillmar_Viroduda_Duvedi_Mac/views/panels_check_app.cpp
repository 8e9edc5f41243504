// The real floating panels over a MainViewModel that standard input drives, for the check on a
// real X server. One command per line, one reply line each (after the main queue has run):
//   set <published flag> 0|1     -> "ok"
//   closeall                      -> "ok" (closes the list and every modal)
//   geometry                      -> "geometry logo|strip|last x y w h ..." (frames; -1s if none)
//   shot <file.png> logo|strip|last -> "saved <file>" (grabbed from the screen)
//   quit
// Sent requests are printed as "sent <type>".

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "panels_harness.hpp"

namespace {

using namespace quillmar;

void reply(const std::string& line) {
    std::cout << line << std::endl;
}

std::string frame(const QWidget* widget) {
    if (widget == nullptr || !widget->isVisible()) {
        return "-1 -1 -1 -1";
    }
    const QRect r = widget->frameGeometry();
    std::ostringstream out;
    out << r.x() << ' ' << r.y() << ' ' << r.width() << ' ' << r.height();
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    auto& dispatcher = dispatch::processDispatcher();
    qv_test::PanelsOverModel harness([](const std::string& text) {
        reply("sent " + nlohmann::json::parse(text).at("type").get<std::string>());
    });
    auto& model = harness.model;
    auto& panels = harness.panels;

    const std::map<std::string, published::Published<bool>*> flags{
        {"isConnected", &model->isConnected},
        {"isAuthenticated", &model->isAuthenticated},
        {"isLogoExpanded", &model->isLogoExpanded},
        {"showAddCredentialWindow", &model->showAddCredentialWindow},
        {"showCredentialListWindow", &model->showCredentialListWindow},
        {"showUserDetailsWindow", &model->showUserDetailsWindow},
        {"showBiometricWindow", &model->showBiometricWindow}};

    const auto lastPanel = [&]() -> QWidget* {
        for (auto it = panels->modalWindows.rbegin(); it != panels->modalWindows.rend(); ++it) {
            if (*it) {
                return it->data();
            }
        }
        return nullptr;
    };
    const auto target = [&](const std::string& which) -> QWidget* {
        if (which == "logo") {
            return panels->logoWindow.data();
        }
        if (which == "strip") {
            return panels->actionStripWindow.data();
        }
        return lastPanel();
    };

    // Replies wait for the main queue and the toolkit to settle (a short pause lets the window
    // manager map and move what the command changed).
    const auto afterSettling = [&](std::function<void()> answer) {
        QTimer::singleShot(150, qApp, [&dispatcher, answer = std::move(answer)] {
            dispatcher.mainQueue()->async([answer] { QTimer::singleShot(50, qApp, answer); });
        });
    };

    std::string pending;
    // Never block the event loop on a read.
    ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            return;  // woken without data
        }
        if (n <= 0) {
            input.setEnabled(false);
            // exit(), not quit(): quit() asks every window to close, and logo and strip refuse.
            QCoreApplication::exit(0);
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::istringstream line(pending.substr(0, end));
            pending.erase(0, end + 1);
            std::string command;
            line >> command;
            if (command == "quit") {
                input.setEnabled(false);
                // exit(), not quit(): quit() asks every window to close, and logo and strip refuse.
                QCoreApplication::exit(0);
                return;
            } else if (command == "set") {
                std::string name;
                int value = 0;
                line >> name >> value;
                if (auto found = flags.find(name); found != flags.end()) {
                    *found->second = value != 0;
                }
                afterSettling([] { reply("ok"); });
            } else if (command == "closeall") {
                panels->closeAllModalWindows();
                afterSettling([] { reply("ok"); });
            } else if (command == "geometry") {
                afterSettling([&] {
                    reply("geometry logo " + frame(panels->logoWindow) + " strip " +
                          frame(panels->actionStripWindow) + " last " + frame(lastPanel()));
                });
            } else if (command == "shot") {
                std::string file, which;
                line >> file >> which;
                afterSettling([&, file, which] {
                    QWidget* widget = target(which);
                    if (widget == nullptr) {
                        reply("missing " + which);
                        return;
                    }
                    const QRect r = widget->frameGeometry();
                    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(
                        0, r.x(), r.y(), r.width(), r.height());
                    reply(shot.save(QString::fromStdString(file)) ? "saved " + file
                                                                  : "failed " + file);
                });
            } else {
                reply("unknown " + command);
            }
        }
    });
    reply("ready");
    return application.exec();
}
