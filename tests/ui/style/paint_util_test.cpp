/*
 * Checks pixel by pixel that a gradient runs across the columns and that hex colours widen to 16
 * bits.
 */
#include "ui/style/paint_util.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace kestro {
namespace {

TEST(Painting, GradientColumnsOnTheCanvas) {
    QImage image(2, 3, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    draw_gradient(nullptr, painter, 2, 3, "#FFFFFF", "#D7E1EC");
    painter.end();
    EXPECT_EQ(QColor(image.pixel(0, 1)).name(), "#ffffff");
    // Halfway to #D7E1EC: red (255 + 215) / 2 = 235, which is EB.
    EXPECT_EQ(QColor(image.pixel(1, 1)).name(), "#ebf0f6");
    EXPECT_EQ(resolve_color("#0A3568"), (Rgb16{0x0A * 257, 0x35 * 257, 0x68 * 257}));
}

}  // namespace
}  // namespace kestro
