#include "ui/style/paint_util.h"

#include <QPainter>
#include <QWidget>

namespace kestro {

Rgb16 resolve_color(const QString& color) {
    // Channels run from 0 to 65535: a text value of 80 hex becomes 8080 hex, which is 32896.
    const QRgba64 c = QColor::fromString(color).rgba64();
    return {c.red(), c.green(), c.blue()};
}

QImage add_rounded_corners(const QImage& image, int radius) {
    QImage mask(image.size(), QImage::Format_Grayscale8);
    mask.fill(0);
    {
        // The inner scope ends the painter before the mask's pixels are read.
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255));
        painter.drawRoundedRect(QRectF(0, 0, image.width(), image.height()), radius, radius);
    }
    // This format is not premultiplied, so the colours can stay as they are while alpha is
    // replaced. Any transparency the image had is lost; smoothed edge pixels get values between 0
    // and 255.
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        const uchar* alpha = mask.constScanLine(y);
        for (int x = 0; x < result.width(); ++x) {
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), alpha[x]);
        }
    }
    return result;
}

void draw_gradient(QWidget*, QPainter& canvas, int width, int height, const QString& color1,
                   const QString& color2) {
    const auto colors = gradient_column_rgb(width, resolve_color(color1), resolve_color(color2));
    if (colors.empty() || height < 0)
        return;
    // One row of the columns' colours, stretched down without smoothing: the
    // same pixels as a one-pixel line per column from row 0 to row `height`
    // (both ends drawn), at a small part of the cost (a splash or a footer
    // redrawn at 1920 columns drew 1920 lines).
    QImage row(width, 1, QImage::Format_RGB32);
    auto* pixels = reinterpret_cast<QRgb*>(row.scanLine(0));
    for (std::size_t i = 0; i < colors.size(); ++i)
        pixels[i] = 0xFF000000u | colors[i];
    canvas.save();
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
    canvas.drawImage(QRect(0, 0, width, height + 1), row);
    canvas.restore();
}

}  // namespace kestro
