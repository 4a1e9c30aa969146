/*
 * Keeps one scale for the whole interface and builds fonts, lengths and style sheet texts. px()
 * and font() read the scale at each call, so values taken before a change keep the old one. The
 * style sheet functions insert the radii and paddings they are given without scaling them.
 */
#include "ui/style/style.h"

#include "ui/style/palette.h"

#include <QScreen>

#include <algorithm>
#include <cmath>

namespace kestro::style {

namespace {
double interface_scale = 1.0;
}  // namespace

void set_scale(double scale) {
    // Zero, a negative number or NaN falls back to 1.
    interface_scale = scale > 0 ? scale : 1.0;
}

void fit_to(const QScreen* screen) {
    // A height of 1080 gives 1.8; 480 would give 0.8 and is held at 1.
    if (screen != nullptr)
        set_scale(std::max(1.0, screen->geometry().height() / 600.0));
}

double scale() {
    return interface_scale;
}

int px(int design_pixels) {
    // Rounds to the nearest pixel: at 1.8, px(3) is 5 (from 5.4) and px(2) is 4 (from 3.6).
    return static_cast<int>(std::lround(design_pixels * interface_scale));
}

QFont font(int point_size, bool bold) {
    QFont font(palette::FONT);
    font.setPointSizeF(point_size * interface_scale);
    font.setBold(bold);
    return font;
}

QString caption(const QString& colour) {
    return QString("color: %1; background: transparent;").arg(colour);
}

QString background(const QString& object_name, const QString& colour) {
    return QString("#%1 { background-color: %2; }").arg(object_name, colour);
}

int focus_ring_width() {
    // The minimum takes effect only at scales below 0.5, which set_scale() accepts.
    return std::max(2, px(3));
}

QString focus_ring(const QString& selector, int corner_radius) {
    // arg() replaces every occurrence of the lowest marker, so one selector fills both %1.
    return QString(
               " %1 { border: %2px solid transparent; border-radius: %3px; }"
               " %1:focus { border-color: %4; }")
        .arg(selector)
        .arg(focus_ring_width())
        .arg(corner_radius)
        .arg(FOCUS_RING_COLOUR);
}

QString filled_button(const QString& colour, const QString& hover, int corner_radius,
                      const QString& padding) {
    // The texts for %2 to %5 go in with one call, so a marker inside one of them is not replaced
    // in turn. focus_ring() adds the border and radius that the first rules leave out.
    return QString(
               "QPushButton { background-color: %1; color: white;"
               " padding: %2; }"
               " QPushButton:hover { background-color: %3; }"
               " QPushButton:disabled { background-color: %4; color: %5; }")
               .arg(colour)
               .arg(padding, hover, palette::BLACK_30, palette::BLACK_60) +
           focus_ring("QPushButton", corner_radius);
}

QString entry() {
    return QString(
               "QLineEdit { background: transparent; border: 2px solid %1;"
               " border-radius: 6px; padding: 2px 8px; color: %2; }"
               " QLineEdit:focus { border-color: %3; }")
        .arg(palette::BLACK_40, palette::BLACK_90, palette::PRIMARY_DEFAULT);
}

QString boxed_label(const QString& text_colour, const QString& background, int corner_radius,
                    int padding_y, int padding_x) {
    // The style sheet's padding takes the vertical value first, hence padding_y before padding_x.
    return QString(
               "QLabel { color: %1; background-color: %2; border-radius: %3px;"
               " padding: %4px %5px; }")
        .arg(text_colour, background)
        .arg(corner_radius)
        .arg(padding_y)
        .arg(padding_x);
}

}  // namespace kestro::style
