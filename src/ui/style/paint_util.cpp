/*
 * Helpers for colours and pixels: reading a colour text, cutting an image's corners through an
 * alpha mask, and painting a gradient column by column from colours computed in advance.
 */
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
    const auto colors = gradient_column_colors(width, resolve_color(color1), resolve_color(color2));
    canvas.save();
    QPen pen;
    pen.setWidth(1);
    for (int i = 0; i < width; ++i) {
        pen.setColor(QColor::fromString(QString::fromStdString(colors[static_cast<size_t>(i)])));
        canvas.setPen(pen);
        canvas.drawLine(i, 0, i, height);
    }
    // Gives the caller back the pen that the loop replaced.
    canvas.restore();
}

}  // namespace kestro
