/*
 * Draws the splash into a pixmap, the gradient over the whole size and then the logo, unless it is
 * null, scaled and centred on top.
 */
#include "ui/style/splash_picture.h"

#include <QPainter>

#include "ui/style/paint_util.h"
#include "ui/style/palette.h"
#include "ui/style/style.h"

namespace kestro {

QPixmap splash_picture(QSize size, const QImage& logo) {
    QPixmap canvas(size);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    draw_gradient(nullptr, painter, size.width(), size.height(), palette::GRADIENT_1_COLOR_1,
                  palette::GRADIENT_1_COLOR_2);
    if (!logo.isNull()) {
        // At scale 1.8 a 200-pixel-wide logo is shown 360 wide; on 1920 columns it starts at 960 -
        // 180 = 780.
        const QSize shown(style::px(logo.width()), style::px(logo.height()));
        const QRect target(
            QPoint(size.width() / 2 - shown.width() / 2, size.height() / 2 - shown.height() / 2),
            shown);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, logo);
    }
    return canvas;
}

QImage splash_logo(const std::string& resource_dir) {
    return QImage(QString::fromStdString(resource_dir + "/ic_launcher.png"));
}

}  // namespace kestro
