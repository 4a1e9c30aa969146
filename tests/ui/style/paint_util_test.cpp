/*
 * Draws gradients into in-memory images and reads the pixels back, so no window is needed. One
 * test pins known colours; the other takes its expected colours from gradient_column_colors, so
 * the painting must agree with that list.
 */
#include "ui/style/paint_util.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <string>
#include <utility>

namespace kestro {
namespace {

TEST(Painting, GradientColumnsOnTheCanvas) {
    QImage image(2, 3, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    // Row 3 is drawn too, but lies outside this image and is clipped.
    draw_gradient(nullptr, painter, 2, 3, "#FFFFFF", "#D7E1EC");
    painter.end();
    EXPECT_EQ(QColor(image.pixel(0, 1)).name(), "#ffffff");
    EXPECT_EQ(QColor(image.pixel(1, 1)).name(), "#ebf0f6");
    EXPECT_EQ(resolve_color("#0A3568"), (Rgb16{0x0A * 257, 0x35 * 257, 0x68 * 257}));
}

// Every column from row 0 to row `height` (both drawn, as a line per column
// drew them) in its colour, and nothing below or beside.
TEST(Painting, GradientFillsEachColumnDownToItsLastRow) {
    // With height 0, row 0 alone is still painted.
    for (const auto& [width, height] : {std::pair{300, 4}, std::pair{1921, 2}, std::pair{7, 0}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        // Leaves two spare columns and two spare rows, which stay black unless the fill spills
        // over.
        QImage image(width + 2, height + 3, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        draw_gradient(nullptr, painter, width, height, "#0A3568", "#D7E1EC");
        painter.end();
        const auto colors =
            gradient_column_colors(width, resolve_color("#0A3568"), resolve_color("#D7E1EC"));
        // Mismatches are counted, so a bad fill reports one total per size instead of a failure
        // per pixel.
        int wrong = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QString expected = x < width && y <= height
                                             ? QString::fromStdString(colors[std::size_t(x)])
                                             : QString("#000000");
                wrong += QColor(image.pixel(x, y)).name() != expected;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
}  // namespace kestro
