/*
 * Writes a widget's grabbed picture as a PNG under build/screenshots in the source tree.
 */
#include "modal_views_test_support.hpp"

#include <QPixmap>
#include <QWidget>
#include <filesystem>

namespace qv_test {

void saveScreenshot(QWidget& widget, const std::string& name) {
    const std::filesystem::path directory =
        std::filesystem::path(QV_SOURCE_ROOT) / "build" / "screenshots";
    std::filesystem::create_directories(directory);
    const QString file = QString::fromStdString((directory / (name + ".png")).string());
    // EXPECT and not ASSERT: a failed save marks the test failed, names the file, and lets the
    // test go on.
    EXPECT_TRUE(widget.grab().save(file)) << file.toStdString();
}

}  // namespace qv_test
