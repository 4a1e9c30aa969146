#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <map>
#include <set>

namespace kestro {

// Tells the first press of a key from its auto-repeat, whatever the platform
// reports. Under X a held key repeats as release/press pairs, flagged as
// auto-repeat only when both are already queued together: a press that comes
// within REPEAT_GAP of the same key's release is the same press. Times are
// the events' own (the X server's, the compositor's) in milliseconds; 0, as
// synthetic events carry, means unknown: then only the flag and the key's
// state count.
class KeyPresses {
  public:
    static constexpr std::chrono::milliseconds REPEAT_GAP{150};

    // True when this press is a new one.
    bool press(int key, std::uint64_t timestamp_ms, bool auto_repeat);
    void release(int key, std::uint64_t timestamp_ms, bool auto_repeat);
    // The window lost the keyboard: a release may never come.
    void reset();

  private:
    std::set<int> down_;
    std::map<int, std::uint64_t> released_at_;
};

// Space and Enter on the attendance screen press Capture: one press, one
// attempt, on every platform. Watches the application's key events for the
// window of `screen` while it shows; the focused Capture button takes part
// (its own press and release are taken from it), any other focused button
// keeps its keys.
class CaptureKeys : public QObject {
    Q_OBJECT
  public:
    CaptureKeys(QWidget* screen, QWidget* capture_button);
    ~CaptureKeys() override;

  signals:
    void capture_pressed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool in_screen(QObject* watched) const;
    bool takes_keys() const;

    QWidget* screen_;
    QWidget* capture_button_;
    QPointer<QWidget> focus_lent_to_;
    KeyPresses presses_;
};

}  // namespace kestro
