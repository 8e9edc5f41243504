/*
 * Renders named SVG icons from the compiled icon resource into pixmaps and memoises them by name,
 * logical size and device pixel ratio in a function-local map. The resource is registered on the
 * first call, before any lookup. Failed lookups are cached too, as null pixmaps, so a missing icon
 * is probed once per key, and the render counter grows only for successful draws.
 */
#include "icon_cache.hpp"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <map>
#include <tuple>

// The resource lives in a static library: register it explicitly, the linker may drop the
// object that would do it on its own.
static void registerIconResources() {
    Q_INIT_RESOURCE(icons);
}

namespace quillmar::views {

namespace {

using Key = std::tuple<QString, int, int, int>;

// A function-local static, built on first use.
std::map<Key, QPixmap>& cache() {
    static std::map<Key, QPixmap> pixmaps;
    return pixmaps;
}

int renders = 0;

}  // namespace

QPixmap iconPixmap(const QString& name, QSize logicalSize, qreal devicePixelRatio) {
    // The static's initialiser runs the registration exactly once, on the first call.
    static const bool registered = (registerIconResources(), true);
    (void)registered;
    // Empty sizes and non-positive ratios return a null pixmap without touching the cache.
    if (logicalSize.isEmpty() || devicePixelRatio <= 0) {
        return {};
    }
    const Key key{name, logicalSize.width(), logicalSize.height(),
                  static_cast<int>(std::lround(devicePixelRatio * 100))};
    if (auto found = cache().find(key); found != cache().end()) {
        return found->second;
    }
    QPixmap pixmap;
    const QString path = QStringLiteral(":/icons/") + name;
    if (QFile::exists(path)) {
        QSvgRenderer renderer(path);
        if (renderer.isValid()) {
            // Scaled to fit, centred, as the views frame their pictures.
            const QSize device = (QSizeF(logicalSize) * devicePixelRatio).toSize();
            QSizeF drawn = renderer.defaultSize();
            drawn.scale(device, Qt::KeepAspectRatio);
            QImage image(device, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter, QRectF(QPointF((device.width() - drawn.width()) / 2,
                                                     (device.height() - drawn.height()) / 2),
                                             drawn));
            painter.end();
            pixmap = QPixmap::fromImage(std::move(image));
            // With the ratio set, the pixmap draws at its logical size.
            pixmap.setDevicePixelRatio(devicePixelRatio);
            ++renders;
        }
    }
    cache().emplace(key, pixmap);
    return pixmap;
}

int iconRenderCount() {
    return renders;
}

}  // namespace quillmar::views
