#pragma once
// Views on the offscreen platform over a MainViewModel on a virtual clock: a recording logger,
// a recording send function, and the FloatingPanels object as the model's shell once a test
// makes one. Queued main-queue work and deferred deletions run only when the test says so.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "Quillmar_Viroduda_Duvedi_Mac/model/main_view_model_test_support.hpp"
#include "dispatch/virtual_dispatcher.hpp"
#include "floating_panels.hpp"
#include "main_view_model.hpp"
#include "theme_manager.hpp"

namespace qv_test {

// The one application object of the test process (offscreen platform).
QApplication& testApplication();

class ViewsTest : public ::testing::Test {
  public:
    ViewsTest();
    ~ViewsTest() override;

    quillmar::views::ViewEnvironment environment();
    // Builds the panel machinery and makes it the model's shell.
    quillmar::views::FloatingPanels& panels(quillmar::views::PanelFactories factories = {});
    void dropPanels() { panels_.reset(); }

    // Runs queued main-queue blocks and posted toolkit events, including deferred deletions.
    void run();
    void connectAndSignIn();
    std::vector<std::string> sentTypes() const { return sentTypes_; }

    quillmar::dispatch::VirtualDispatcher dispatcher;
    RecordingLogger logger;
    std::shared_ptr<quillmar::views::ThemeManager> theme;
    std::shared_ptr<quillmar::MainViewModel> model;

  private:
    std::vector<std::string> sentTypes_;
    std::unique_ptr<quillmar::views::FloatingPanels> panels_;
};

// A press, move or release of the left button at `local` (widget coordinates), delivered
// directly; `global` defaults to the local point mapped through the widget.
void sendMouse(QWidget& widget, QEvent::Type type, QPointF local,
               std::optional<QPointF> global = std::nullopt);
void click(QWidget& widget, QPointF local);

// Paint events the widget receives while it lives.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget& widget);
    int count = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace qv_test
