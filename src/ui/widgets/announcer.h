#pragma once

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

#include "core/threading/ui_timer.h"
#include "ui/widgets/plain_label.h"

namespace kestro {

// Says a changing line to assistive tools: an invisible alert that shows
// with each new text, as a screen reader reads an alert out. One
// announcement per change of the text, never two within MIN_GAP: a text that
// comes sooner waits, and is replaced by a newer one meanwhile. The gap is
// counted on the time of `ui`.
class Announcer : public PlainLabel {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds MIN_GAP{2000};

    Announcer(QWidget* parent, std::shared_ptr<UiDispatcher> ui);

    void say(const QString& text);
    // Something else was just read out (a verdict card's alert): what this
    // says next waits MIN_GAP, so that it does not cut that off.
    void hold();
    // What was last announced (its accessible name).
    QString said() const { return accessibleName(); }

  signals:
    void announced(const QString& text);

  protected:
    void paintEvent(QPaintEvent*) override {}

  private:
    void announce();

    std::shared_ptr<UiDispatcher> ui_;
    QString wanted_;
    std::optional<std::chrono::steady_clock::time_point> last_;  // announced or held
    UiTimer pending_;
};

}  // namespace kestro
