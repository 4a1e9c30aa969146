#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include "ui/style/gradient.h"

class QPainter;
class QWidget;

namespace kestro {

// Resolves a colour text ("#RRGGBB", a colour name) to 16-bit channels.
Rgb16 resolve_color(const QString& color);

// The image with its corners made transparent: a rounded-rectangle mask of
// `radius` (in the image's own pixels) becomes its alpha channel.
QImage add_rounded_corners(const QImage& image, int radius);

// Paints a horizontal gradient from color1 (left) to color2 over a width by
// height area starting at the painter's origin, one line per column. Paints
// over what is there; callers clear first.
void draw_gradient(QWidget* widget, QPainter& canvas, int width, int height, const QString& color1,
                   const QString& color2);

}  // namespace kestro
