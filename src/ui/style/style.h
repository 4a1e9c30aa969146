#pragma once

#include <QFont>
#include <QString>

class QScreen;

// The kiosk's shared widget looks: one font family in point sizes, and the
// style sheets that the screens repeat.
namespace kestro::style {

// The size of the whole interface against its 600-pixel-high design: 1
// unless a full-screen kiosk set it from the screen's height at start.
void set_scale(double scale);
double scale();
// A full-screen kiosk scales its 600-pixel-high design to `screen`'s height
// (never below 1); a null screen leaves the scale as it is.
void fit_to(const QScreen* screen);
// The window's size when it is not full screen, and the least it can take.
inline constexpr int WINDOW_WIDTH = 1000;
inline constexpr int WINDOW_HEIGHT = 600;
// A length of the design, in pixels at the current scale.
int px(int design_pixels);

// The kiosk's font at `point_size`, at the current scale.
QFont font(int point_size, bool bold = false);

// Text in `colour` on whatever is behind it.
QString caption(const QString& colour);

// A widget's own background, addressed by its object name so children keep theirs.
QString background(const QString& object_name, const QString& colour);

// The keyboard focus ring: its width in pixels (at least 2 at any scale) and
// colour, dark against the kiosk's light surfaces (over 3:1 against each).
int focus_ring_width();
inline constexpr const char* FOCUS_RING_COLOUR = "#111111";

// A style sheet rule that draws the focus ring around `selector` (a button,
// a link) as a border that is there, transparent, when it has no focus, so
// the widget keeps its size.
QString focus_ring(const QString& selector, int corner_radius);

// A flat button filled with `colour`, `hover` under the pointer, greyed when disabled.
QString filled_button(const QString& colour, const QString& hover, int corner_radius,
                      const QString& padding);

// A one-line text entry with a border that takes the primary colour on focus.
QString entry();

// A label on a filled, rounded box (toasts, captions over a frame).
QString boxed_label(const QString& text_colour, const QString& background, int corner_radius,
                    int padding_y, int padding_x);

}  // namespace kestro::style
