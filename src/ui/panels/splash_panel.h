#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <chrono>

#include "core/threading/dispatcher.h"

namespace kestro {

// The first screen: a gradient with the launcher image in its centre. It
// signals finished() once, SPLASH_TIMEOUT after it was built.
class SplashPanel : public QWidget {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds SPLASH_TIMEOUT{4000};

    explicit SplashPanel(QWidget* parent);
    ~SplashPanel() override;

    // Stops the count-down: a splash taken out of the window never finishes.
    void detach();

  signals:
    void finished();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void redraw();

    UiDispatcher::TaskId hand_over_ = 0;  // pending until the time-out
    QImage launcher_;
    QPixmap canvas_;
};

}  // namespace kestro
