#include "ui/panels/splash_panel.h"

#include <QPainter>

#include <spdlog/spdlog.h>

#include "core/config/app_paths.h"
#include "core/threading/dispatcher.h"
#include "ui/style/splash_picture.h"

namespace kestro {

SplashPanel::SplashPanel(QWidget* parent, std::shared_ptr<UiDispatcher> ui)
    : QWidget(parent), hand_over_(std::move(ui), SPLASH_TIMEOUT, [this] { emit finished(); }) {
    setObjectName("SplashPanel");
    launcher_ = splash_logo(app_paths().RESOURCE_DIR);
    if (launcher_.isNull())
        spdlog::warn("Cannot load {}/ic_launcher.png", app_paths().RESOURCE_DIR);
    // On the UI dispatcher's clock, like toasts and result cards.
    hand_over_.start();
}

SplashPanel::~SplashPanel() {
    detach();
}

void SplashPanel::detach() {
    hand_over_.stop();
}

void SplashPanel::resizeEvent(QResizeEvent*) {
    redraw();
}

void SplashPanel::redraw() {
    // Drawn once per size, not on every paint.
    canvas_ = splash_picture(size(), launcher_);
    update();
}

void SplashPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, canvas_);
}

}  // namespace kestro
