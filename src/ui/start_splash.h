#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

class QEventLoop;

namespace kestro {

// The window the program shows the moment it starts, before the kiosk and
// the libraries it brings are loaded: the kiosk's splash, full screen or at
// the window's size, as the kiosk's window will be. It never takes the
// keyboard; the kiosk's window replaces it and closes it, which deletes it.
class StartSplash : public QWidget {
  public:
    StartSplash(bool fullscreen, QImage logo);

    // Shows it and returns once it has been painted (or after `wait`).
    void show_painted(int wait_ms);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    bool fullscreen_;
    bool painted_ = false;
    QEventLoop* waiting_ = nullptr;  // in show_painted()
    QImage logo_;
    QPixmap canvas_;
};

}  // namespace kestro
