#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <chrono>
#include <memory>

#include "core/threading/ui_timer.h"

namespace kestro {

// The first screen: a gradient with the launcher image in its centre. It
// signals finished() once, SPLASH_TIMEOUT after it was built, on the time of
// `ui`.
class SplashPanel : public QWidget {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds SPLASH_TIMEOUT{4000};

    SplashPanel(QWidget* parent, std::shared_ptr<UiDispatcher> ui);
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

    UiTimer hand_over_;
    QImage launcher_;
    QPixmap canvas_;
};

}  // namespace kestro
