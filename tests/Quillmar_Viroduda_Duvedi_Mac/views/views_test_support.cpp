/*
 * Builds the shared fixture for view code: one offscreen QApplication for the whole process, and,
 * per fixture, a theme and a MainViewModel. The model is wired to the fixture's virtual
 * dispatcher, its recording logger and a send function that keeps only each message's type. The
 * floating panels become the model's shell once a test makes them. The constructor and
 * connectAndSignIn both end with run(), which alternates dispatcher work and Qt event delivery
 * until both are quiet. Teardown destroys the panels before the model and flushes deferred
 * deletions in between, so objects scheduled with deleteLater go while the model still exists.
 */
#include "views_test_support.hpp"

#include <nlohmann/json.hpp>

namespace qv_test {

QApplication& testApplication() {
    // The lambda runs only on the first call, and the object is never deleted, so it lasts until
    // the process exits. The platform variable is set before construction because Qt reads it
    // then.
    static QApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // argc and argv are static because QApplication keeps referring to them for as long as it
        // lives.
        static int argc = 1;
        static char name[] = "views_test";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *application;
}

ViewsTest::ViewsTest() {
    testApplication();
    theme = quillmar::views::ThemeManager::create(dispatcher);
    quillmar::MainViewModelEnvironment env;
    env.dispatcher = &dispatcher;
    env.logger = &logger;
    env.send = [this](const std::string& text) {
        // Each sent message is parsed as JSON and only its "type" string is recorded. Text that is
        // not JSON, or that lacks a string "type", throws out of the send call.
        sentTypes_.push_back(nlohmann::json::parse(text).at("type").get<std::string>());
        return true;
    };
    // The shell is looked up on every call, so it is null until panels() makes one and null again
    // after dropPanels().
    env.shell = [this]() -> quillmar::ShellServices* { return panels_.get(); };
    model = quillmar::MainViewModel::create(std::move(env));
    // Runs whatever the model queued while it was being created, so each test starts from a
    // settled state.
    run();
}

ViewsTest::~ViewsTest() {
    panels_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    model.reset();
}

quillmar::views::ViewEnvironment ViewsTest::environment() {
    return {model, &dispatcher, &logger};
}

quillmar::views::FloatingPanels& ViewsTest::panels(quillmar::views::PanelFactories factories) {
    // The factories are used only on the first call; later calls return the existing panels and
    // ignore their argument.
    if (!panels_) {
        panels_ = std::make_unique<quillmar::views::FloatingPanels>(model, dispatcher, logger,
                                                                    *theme, std::move(factories));
    }
    return *panels_;
}

void ViewsTest::run() {
    // At most ten rounds. Each round drains the dispatcher and then lets Qt deliver events, which
    // may queue more dispatcher work. The loop stops early once a round ran nothing and nothing is
    // left queued.
    for (int round = 0; round < 10; ++round) {
        const auto ran = dispatcher.runUntilIdle();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (ran == 0 && dispatcher.queuedCount() == 0) {
            break;
        }
    }
}

void ViewsTest::connectAndSignIn() {
    model->isConnected = true;
    model->isAuthenticated = true;
    run();
}

void sendMouse(QWidget& widget, QEvent::Type type, QPointF local, std::optional<QPointF> global) {
    // The default global point passes through toPoint, so a fractional local point is rounded
    // before it is mapped.
    const QPointF where = global.value_or(QPointF(widget.mapToGlobal(local.toPoint())));
    // A move reports no button. A press or release reports the left button, and the held set is
    // empty only after a release.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, local, where, button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

void click(QWidget& widget, QPointF local) {
    sendMouse(widget, QEvent::MouseButtonPress, local);
    sendMouse(widget, QEvent::MouseButtonRelease, local);
}

PaintCounter::PaintCounter(QWidget& widget) : QObject(&widget) {
    widget.installEventFilter(this);
}

// Returning false lets every event, paint events included, reach the widget as usual.
bool PaintCounter::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        ++count;
    }
    return false;
}

}  // namespace qv_test
