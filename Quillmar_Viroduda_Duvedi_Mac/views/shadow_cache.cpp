/*
 * Draws blurred drop shadows for rounded rectangles and caches every rendered shadow pixmap.
 * drawShadow builds a key from size, corner radius, blur radius, pixel ratio and colour. On a
 * miss, renderShadow paints the shape as a mask, blurs its alpha with repeated box passes and
 * tints it. The cache is one function-local static map shared by all callers, and entries are
 * never removed. fillRoundedWithShadow draws the shadow first so the fill covers the part under
 * the shape.
 */
#include "shadow_cache.hpp"

#include <QImage>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace quillmar::views {

namespace {

// One pass of a running-sum box blur over the alpha channel, along rows or columns.
void boxBlur(std::vector<float>& alpha, int width, int height, int radius, bool rows) {
    // A zero radius leaves the alpha unchanged; renderShadow always passes at least 1.
    if (radius <= 0) {
        return;
    }
    const int lines = rows ? height : width;
    const int length = rows ? width : height;
    std::vector<float> line(static_cast<std::size_t>(length));
    // Dividing by the full window even where it overhangs the line's ends counts the outside
    // pixels as zero alpha, so edges fade toward transparent.
    const float window = static_cast<float>(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> float& {
            return rows ? alpha[static_cast<std::size_t>(l * width + i)]
                        : alpha[static_cast<std::size_t>(i * width + l)];
        };
        for (int i = 0; i < length; ++i) {
            // The line is copied first because the loop below overwrites pixels whose original
            // values it still has to subtract.
            line[static_cast<std::size_t>(i)] = at(i);
        }
        float sum = 0;
        // Primes the sum for the window centred on index 0, which adds indices 0 to radius because
        // the negative ones lie outside.
        for (int i = -radius; i <= radius; ++i) {
            if (i >= 0 && i < length) {
                sum += line[static_cast<std::size_t>(i)];
            }
        }
        for (int i = 0; i < length; ++i) {
            at(i) = sum / window;
            // Slides the window one step in constant time; e.g. with radius 2, after writing index
            // 0 index 3 enters, and after writing index 2 index 0 leaves.
            const int out = i - radius;
            const int in = i + radius + 1;
            if (out >= 0) {
                sum -= line[static_cast<std::size_t>(out)];
            }
            if (in < length) {
                sum += line[static_cast<std::size_t>(in)];
            }
        }
    }
}

// The shadow of a shape at the origin of an image with `margin` device pixels on every side.
QPixmap renderShadow(QSizeF shapeSize, qreal cornerRadius, const DropShadow& shadow, qreal dpr) {
    // The margin of ceil(radius × dpr) + 1 device pixels keeps the blur inside the image; e.g.
    // radius 12 at dpr 2 gives 25, so a 400 × 500 shape makes an 850 × 1050 image.
    const int margin = static_cast<int>(std::ceil(shadow.radius * dpr)) + 1;
    const int width = static_cast<int>(std::ceil(shapeSize.width() * dpr)) + 2 * margin;
    const int height = static_cast<int>(std::ceil(shapeSize.height() * dpr)) + 2 * margin;
    QImage mask(width, height, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(
            QRectF(margin, margin, shapeSize.width() * dpr, shapeSize.height() * dpr),
            cornerRadius * dpr, cornerRadius * dpr);
        painter.fillPath(path, Qt::black);
    }
    // Only the mask's alpha is kept, as floats, so the six passes do not lose precision to byte
    // rounding.
    std::vector<float> alpha(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            alpha[static_cast<std::size_t>(y * width + x)] = static_cast<float>(qAlpha(line[x]));
        }
    }
    // Three box passes approximate a Gaussian whose spread is the shadow radius.
    const int box = std::max(1, static_cast<int>(std::lround(shadow.radius * dpr / 3.0)));
    // Each pass blurs rows, then columns; e.g. radius 12 at dpr 2 gives a box of round(24 / 3) =
    // 8, a 17-pixel window.
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, width, height, box, true);
        boxBlur(alpha, width, height, box, false);
    }
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    const QColor c = shadow.color;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Scales the blurred coverage by the colour's own alpha; e.g. full coverage with alpha
            // 38 gives 38. The pixel is then premultiplied, as the image format requires.
            const float a = alpha[static_cast<std::size_t>(y * width + x)] / 255.0f * c.alphaF();
            const int ia = std::clamp(static_cast<int>(std::lround(a * 255)), 0, 255);
            line[x] = qPremultiply(qRgba(c.red(), c.green(), c.blue(), ia));
        }
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(result));
    // With the pixel ratio set, the pixmap draws at its logical size, so the device-pixel blur
    // maps back onto the widget's coordinates.
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

using Key = std::tuple<int, int, int, int, int, QRgb>;

}  // namespace

void drawShadow(QPainter& painter, const QRectF& shape, qreal cornerRadius,
                const DropShadow& shadow, qreal devicePixelRatio) {
    static std::map<Key, QPixmap> cache;
    // Rounding to hundredths lets values that differ only by float noise share one entry; e.g.
    // widths 400.001 and 400.004 both key as 40000.
    const auto hundredths = [](qreal v) { return static_cast<int>(std::lround(v * 100)); };
    // The offset is left out of the key because it only moves where the pixmap is drawn.
    const Key key{hundredths(shape.width()), hundredths(shape.height()),   hundredths(cornerRadius),
                  hundredths(shadow.radius), hundredths(devicePixelRatio), shadow.color.rgba()};
    auto found = cache.find(key);
    if (found == cache.end()) {
        found =
            cache.emplace(key, renderShadow(shape.size(), cornerRadius, shadow, devicePixelRatio))
                .first;
    }
    // Recomputes renderShadow's margin in logical units so that the shape inside the pixmap lands
    // on `shape`, moved by the offset; e.g. radius 12 at dpr 2 gives 25 / 2 = 12.5.
    const qreal margin = (std::ceil(shadow.radius * devicePixelRatio) + 1) / devicePixelRatio;
    painter.drawPixmap(shape.topLeft() + shadow.offset - QPointF(margin, margin), found->second);
}

void fillRoundedWithShadow(QPainter& painter, const QRectF& shape, qreal cornerRadius,
                           const QColor& fill, const DropShadow* shadow, qreal devicePixelRatio) {
    painter.setRenderHint(QPainter::Antialiasing);
    // With a null shadow only the rounded fill is painted.
    if (shadow != nullptr) {
        drawShadow(painter, shape, cornerRadius, *shadow, devicePixelRatio);
    }
    QPainterPath path;
    path.addRoundedRect(shape, cornerRadius, cornerRadius);
    painter.fillPath(path, fill);
}

}  // namespace quillmar::views
