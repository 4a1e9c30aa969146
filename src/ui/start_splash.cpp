/*
 * Shows a splash drawn in advance and holds the caller until its first paint or a timeout.
 * resizeEvent() renders the picture into canvas_; paintEvent() only copies it and ends the nested
 * event loop that show_painted() runs.
 */
#include "ui/start_splash.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <utility>

#include "ui/style/splash_picture.h"
#include "ui/style/style.h"

namespace kestro {

StartSplash::StartSplash(bool fullscreen, QImage logo)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      fullscreen_(fullscreen),
      logo_(std::move(logo)) {
    setObjectName("StartSplash");
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_OpaquePaintEvent);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (fullscreen_ && screen != nullptr) {
        // Comes before any drawing, because splash_picture() sizes the logo with style::px().
        style::fit_to(screen);
        setGeometry(screen->geometry());
    } else {
        resize(style::WINDOW_WIDTH, style::WINDOW_HEIGHT);
    }
}

void StartSplash::show_painted(int wait_ms) {
    if (fullscreen_)
        showFullScreen();
    else
        show();
    // Already painted: no first paint is left to wait for.
    if (painted_)
        return;
    QEventLoop loop;
    QTimer::singleShot(wait_ms, &loop, &QEventLoop::quit);
    waiting_ = &loop;
    loop.exec();
    // The loop is a local, so a later paintEvent() must not find a pointer to it.
    waiting_ = nullptr;
}

void StartSplash::resizeEvent(QResizeEvent*) {
    canvas_ = splash_picture(size(), logo_);
}

void StartSplash::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, canvas_);
    painted_ = true;
    if (waiting_ != nullptr)
        waiting_->quit();
}

}  // namespace kestro
