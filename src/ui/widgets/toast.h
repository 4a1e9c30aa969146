#pragma once

#include <QString>

#include <chrono>
#include <memory>
#include <string>

#include "core/threading/ui_timer.h"
#include "ui/widgets/plain_label.h"

namespace kestro {

struct ToastStyle {
    double relative_y = 0.8;  // centre, as a share of the screen's height
    int padding_x = 60;
    int padding_y = 5;
    int corner_radius = 5;
    int font_size = 15;
    QString text_color = "#FFFFFF";
    QString background = "#E3162A";
    // Design pixels kept free at the screen's sides (a longer text wraps),
    // and at its bottom (what must stay visible there, as the Capture bar).
    int margin = 10;
    int bottom_clear = 0;
    // A widget of the screen (a form) the toast stays under when there is
    // room, rather than cover it.
    const QWidget* keep_below = nullptr;
};

// A message label over a screen: every message shows it (also the same text
// again) and hides it HIDE_AFTER after the latest one; a newer message
// cancels the pending hiding.
class Toast : public PlainLabel {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds HIDE_AFTER{2000};

    // Hidden on the time of `ui`.
    Toast(QWidget* screen, std::shared_ptr<UiDispatcher> ui, ToastStyle style = {});
    ~Toast() override;

    // Shows `message` (the core's or a screen's English text) in the language
    // in use, and announces it to assistive tools.
    void show_message(const std::string& message);

    bool hiding_pending() const;
    // Hides it now (a new attempt has started: the last verdict is stale).
    void dismiss();

  private:
    void cancel_hiding();
    void place();

    ToastStyle style_;
    UiTimer hide_timer_;
};

}  // namespace kestro
