#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <chrono>
#include <functional>

#include "core/threading/dispatcher.h"

namespace kestro {

// The first screen: a gradient with the launcher image in its centre, which
// hands over to the next screen SPLASH_TIMEOUT ms after it was built.
class SplashPanel : public QWidget {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds SPLASH_TIMEOUT{4000};

    SplashPanel(QWidget* parent, std::function<void()> splash_exit_callback);
    ~SplashPanel() override;

    // Forgets the callback: a splash taken out of the window calls nobody.
    void detach() { splash_exit_callback_ = nullptr; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void redraw();

    std::function<void()> splash_exit_callback_;
    UiDispatcher::TaskId hand_over_ = 0;  // pending until the time-out
    QImage launcher_;
    QPixmap canvas_;
};

}  // namespace kestro
