#pragma once
// The application's pictures by name ("clipboard-text", "icon-128x128", ...), drawn from our SVG
// resources once per size and device pixel ratio and kept. Main thread only.
//
//     painter.drawPixmap(rect, iconPixmap("pen-nib", rect.size(), devicePixelRatioF()));
//
// An unknown name gives a null pixmap, which draws nothing.

#include <QPixmap>
#include <QSize>
#include <QString>

namespace quillmar::views {

QPixmap iconPixmap(const QString& name, QSize logicalSize, qreal devicePixelRatio);

// How many distinct renderings the cache holds (for tests of the "once" above).
int iconRenderCount();

}  // namespace quillmar::views
