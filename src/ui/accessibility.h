#pragma once

class QLabel;
class QString;

namespace kestro {

// Gives the kiosk's own widgets the roles assistive tools know them by: a
// toast and a verdict card are alerts (a screen reader reads an alert out
// when it shows), a link label is a link that can be pressed. Call once,
// before the first window.
void install_accessibility_roles();

// A QLabel with this property true keeps one accessible name (set it) and
// gives its changing text as the description when asked, without telling
// assistive tools of each change.
inline constexpr const char* TEXT_ON_DEMAND = "kestroTextOnDemand";

// A label with this property true is a heading (a screen's title, a panel's
// caption): assistive tools list it as one and let a reader jump by them.
inline constexpr const char* HEADING = "kestroHeading";

// Makes `label` a heading showing `text`. Call it before the label has any
// text: assistive tools keep the role they first saw.
void set_heading_text(QLabel* label, const QString& text);

}  // namespace kestro
