#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>

#include <string>

namespace kestro {

// The splash: the first screen's gradient with `logo` in its centre, at the
// layout's scale, as large on a full-screen 1080p kiosk as on the
// 600-pixel-high design. The program's start and the kiosk's first screen
// draw the same picture, so the one hands over to the other unseen.
QPixmap splash_picture(QSize size, const QImage& logo);

// The launcher image shown on the splash, from the resource folder; a null
// image when it cannot be read.
QImage splash_logo(const std::string& resource_dir);

}  // namespace kestro
