#include "ui/panels/splash_panel.h"

#include <QPainter>

#include <spdlog/spdlog.h>

#include "core/config/app_paths.h"
#include "core/state/session.h"
#include "core/threading/dispatcher.h"
#include "ui/style/paint_util.h"
#include "ui/style/palette.h"
#include "ui/style/style.h"

namespace kestro {

SplashPanel::SplashPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("SplashPanel");
    const QString path = QString::fromStdString(app_paths().RESOURCE_DIR + "/ic_launcher.png");
    if (!launcher_.load(path))
        spdlog::warn("Cannot load {}", path.toStdString());
    // On the UI dispatcher's clock, like toasts and result cards.
    if (const auto dispatcher = ui_dispatcher()) {
        hand_over_ = dispatcher->post(
            [this] {
                hand_over_ = 0;
                emit finished();
            },
            SPLASH_TIMEOUT);
    }
}

SplashPanel::~SplashPanel() {
    detach();
}

void SplashPanel::detach() {
    if (hand_over_ != 0) {
        if (const auto dispatcher = ui_dispatcher())
            dispatcher->cancel(hand_over_);
        hand_over_ = 0;
    }
}

void SplashPanel::resizeEvent(QResizeEvent*) {
    redraw();
}

void SplashPanel::redraw() {
    // The gradient and image are drawn once per size, not on every paint.
    canvas_ = QPixmap(size());
    canvas_.fill(Qt::transparent);
    QPainter painter(&canvas_);
    draw_gradient(this, painter, width(), height(), palette::GRADIENT_1_COLOR_1,
                  palette::GRADIENT_1_COLOR_2);
    if (!launcher_.isNull()) {
        // At the layout's scale, as the rest of the window: as large on a
        // full-screen 1080p kiosk as on the 600-pixel-high design.
        const QSize shown(style::px(launcher_.width()), style::px(launcher_.height()));
        const QRect target(
            QPoint(width() / 2 - shown.width() / 2, height() / 2 - shown.height() / 2), shown);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, launcher_);
    }
    update();
}

void SplashPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, canvas_);
}

}  // namespace kestro
