/*
 * Turns colour texts into 16-bit channels and paints a gradient as vertical lines, from column
 * colours computed before painting starts.
 */
#include "util/paint_util.h"

#include <QPainter>
#include <QWidget>

namespace kestro {

Rgb16 resolve_color(const QString& color) {
    const QRgba64 c = QColor::fromString(color).rgba64();
    return {c.red(), c.green(), c.blue()};
}

void draw_gradient(QWidget*, QPainter& canvas, int width, int height, const QString& color1,
                   const QString& color2) {
    const auto colors = gradient_column_colors(width, resolve_color(color1), resolve_color(color2));
    // The loop changes the pen; save and restore keep the caller's painter state.
    canvas.save();
    QPen pen;
    pen.setWidth(1);
    for (int i = 0; i < width; ++i) {
        pen.setColor(QColor::fromString(QString::fromStdString(colors[static_cast<size_t>(i)])));
        canvas.setPen(pen);
        canvas.drawLine(i, 0, i, height);
    }
    canvas.restore();
}

}  // namespace kestro
