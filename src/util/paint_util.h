#pragma once

#include <QColor>
#include <QString>

#include "util/gradient.h"

class QPainter;
class QWidget;

namespace kestro {

// Resolves a colour text ("#RRGGBB", a colour name) to 16-bit channels.
Rgb16 resolve_color(const QString& color);

// Paints a horizontal gradient from color1 (left) to color2 over a width by
// height area starting at the painter's origin, one line per column. Paints
// over what is there; callers clear first.
void draw_gradient(QWidget* widget, QPainter& canvas, int width, int height,
                   const QString& color1, const QString& color2);

}  // namespace kestro
