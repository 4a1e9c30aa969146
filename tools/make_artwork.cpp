// Draws the kiosk's own artwork into a resources folder:
//   make-artwork <resources-dir>
// Run it again after changing a drawing; the PNG/JPEG files are committed.
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdio>

namespace {

const QColor BLUE("#1E62B0");
const QColor BLUE_DARK("#0A3568");
const QColor GREEN("#3C796B");
const QColor GREY("#4E4E4E");
const QColor RED("#E3162A");

QImage canvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so without this the parts left unpainted would show
    // garbage.
    image.fill(Qt::transparent);
    return image;
}

// The mark: a rounded shield-like square with an eye-and-check shape.
void draw_mark(QPainter& p, const QRectF& r) {
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, BLUE);
    g.setColorAt(1, BLUE_DARK);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, r.width() * 0.22, r.height() * 0.22);
    // Everything below is a fraction of the width, measured from the left and top edges, so r
    // should be square. At 320 wide the pen is 19.2 thick.
    const double s = r.width();
    QPen pen(Qt::white, s * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Face outline.
    p.drawEllipse(QPointF(r.center().x(), r.top() + s * 0.42), s * 0.2, s * 0.24);
    // Corner brackets of a viewfinder.
    const double m = s * 0.14, l = s * 0.16;
    // dx and dy point from each corner to the inside, so both arms stay within f. At 320 wide the
    // brackets sit 44.8 in from the edge and their arms are 51.2 long.
    const QRectF f = r.adjusted(m, m, -m, -m);
    for (const auto& [c, dx, dy] : {std::tuple{f.topLeft(), 1, 1},
                                    {f.topRight(), -1, 1},
                                    {f.bottomLeft(), 1, -1},
                                    {f.bottomRight(), -1, -1}}) {
        p.drawLine(c, c + QPointF(dx * l, 0));
        p.drawLine(c, c + QPointF(0, dy * l));
    }
    // Check mark below the face.
    QPainterPath check;
    check.moveTo(r.left() + s * 0.36, r.top() + s * 0.76);
    check.lineTo(r.left() + s * 0.46, r.top() + s * 0.84);
    check.lineTo(r.left() + s * 0.66, r.top() + s * 0.7);
    pen.setColor(QColor("#9BE3C4"));
    // The painter keeps its own copy of the pen, so the new colour counts only once it is set
    // again. The brush is still NoBrush; with a brush, drawPath would fill the check mark as a
    // triangle.
    p.setPen(pen);
    p.drawPath(check);
}

// The file type follows from the suffix of the path. QImage creates no folders, so the target
// folder must exist; a failure is printed and the run goes on with the next image.
void save(const QImage& image, const QString& path) {
    if (!image.save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

QImage launcher() {
    QImage img = canvas(500, 500);
    QPainter p(&img);
    // Centred across the canvas: 90 + 320 + 90 = 500. The mark ends at y = 360, above the two
    // lines of text.
    draw_mark(p, QRectF(90, 40, 320, 320));
    p.setPen(BLUE_DARK);
    QFont font("Carlito");
    // A size in pixels, not points, keeps the text the same at any screen resolution. Like the
    // pen, the font is copied by the painter and has to be set again after each change.
    font.setPixelSize(64);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(0, 370, 500, 70), Qt::AlignCenter, "Kestro");
    font.setPixelSize(40);
    font.setBold(false);
    p.setFont(font);
    p.setPen(GREY);
    p.drawText(QRectF(0, 432, 500, 50), Qt::AlignCenter, "Attend");
    return img;
}

QImage logo() {
    QImage img = canvas(200, 200);
    QPainter p(&img);
    draw_mark(p, QRectF(4, 4, 192, 192));
    return img;
}

// draw works in units of the final icon, and the painter's scale turns them into large pixels: a
// 16 by 16 icon is painted on 128 by 128.
QImage icon16(const std::function<void(QPainter&)>& draw, int w = 16, int h = 16, int scale = 8) {
    // Drawn large and scaled down for clean small pixels.
    QImage big = canvas(w * scale, h * scale);
    {
        // The inner block ends the painter before the image is read for scaling.
        QPainter p(&big);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        draw(p);
    }
    return big.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void network_bars(QPainter& p, const QColor& c, bool crossed) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Each bar starts higher and is taller by the same 3.2, so all four stand on y = 15: the first
    // runs from 12 for 3, the last from 2.4 for 12.6.
    for (int i = 0; i < 4; ++i)
        p.drawRoundedRect(QRectF(1 + i * 3.8, 12 - i * 3.2, 2.8, 3 + i * 3.2), 0.6, 0.6);
    if (crossed) {
        p.setPen(QPen(RED, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(2, 2), QPointF(14, 14));
    }
}

void person_shape(QPainter& p, const QPointF& at, double s, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(at.x(), at.y() - s * 0.28), s * 0.2, s * 0.2);
    // Angles count in sixteenths of a degree, anticlockwise from the right, so this is the upper
    // half of the ellipse closed by a flat base. At (8, 8) with size 14 the head ends at y = 6.88
    // and the shoulders start at 7.72.
    p.drawChord(QRectF(at.x() - s * 0.38, at.y() - s * 0.02, s * 0.76, s * 0.8), 0, 180 * 16);
}

QImage capture() {
    QImage img = canvas(100, 100);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    QPainterPath body;
    body.addRoundedRect(QRectF(10, 28, 80, 56), 10, 10);
    body.addRoundedRect(QRectF(34, 18, 32, 16), 4, 4);
    p.drawPath(body.simplified());
    p.setBrush(BLUE);
    // Painted from large to small: the white disc of radius 12 covers the middle of the blue one
    // of 19 and leaves a ring 7 wide.
    p.drawEllipse(QPointF(50, 56), 19, 19);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(50, 56), 12, 12);
    p.setBrush(BLUE);
    p.drawEllipse(QPointF(78, 38), 3.5, 3.5);
    return img;
}

QImage sample_user() {
    // Saved as JPEG, which has no transparency, so the image has no alpha channel. It needs no
    // clearing, as the gradient covers every pixel.
    QImage img(300, 300, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 300);
    g.setColorAt(0, QColor("#CFDCEB"));
    g.setColorAt(1, QColor("#87A7CD"));
    p.fillRect(img.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#F3F6FA"));
    p.drawEllipse(QPointF(150, 120), 62, 62);
    // Reaches down to y = 390 on an image 300 high, so the lower part is cut off and the shoulders
    // run out of the picture.
    p.drawEllipse(QRectF(50, 200, 200, 190));
    return img;
}

QImage back_arrow() {
    QImage img = canvas(64, 64);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(GREY, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The three strokes share the point (12, 32), where the round caps join them into one tip.
    p.drawLine(QPointF(12, 32), QPointF(54, 32));
    p.drawLine(QPointF(12, 32), QPointF(30, 14));
    p.drawLine(QPointF(12, 32), QPointF(30, 50));
    return img;
}

QImage qr_scanner() {
    QImage img = canvas(64, 64);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double m = 6, l = 14;
    for (const auto& [c, dx, dy] : {std::tuple{QPointF(m, m), 1, 1},
                                    {QPointF(64 - m, m), -1, 1},
                                    {QPointF(m, 64 - m), 1, -1},
                                    {QPointF(64 - m, 64 - m), -1, -1}}) {
        p.drawLine(c, c + QPointF(dx * l, 0));
        p.drawLine(c, c + QPointF(0, dy * l));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The three large squares fill from 18 to 46, which leaves 18 on either side of the 64. The
    // fourth quarter gets the small ones.
    for (const QRectF& r : {QRectF(18, 18, 11, 11), QRectF(35, 18, 11, 11), QRectF(18, 35, 11, 11),
                            QRectF(37, 37, 4, 4), QRectF(43, 43, 4, 4), QRectF(37, 43, 3, 3)}) {
        p.drawRect(r);
    }
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-artwork <resources-dir>\n");
        return 2;
    }
    // Qt needs the application object before it can draw text, so it comes before launcher.
    QGuiApplication app(argc, argv);
    const QString dir = argv[1];
    save(launcher(), dir + "/ic_launcher.png");
    save(logo(), dir + "/Logo.png");
    save(capture(), dir + "/capture.png");
    // Saved directly because the helper takes no quality setting.
    sample_user().save(dir + "/sample_user.jpg", "JPG", 90);
    save(back_arrow(), dir + "/back_arrow.png");
    save(qr_scanner(), dir + "/qr_code_scanner.png");

    const QString footer = dir + "/footer";
    save(icon16([](QPainter& p) { network_bars(p, GREEN, false); }), footer + "/network.png");
    save(icon16([](QPainter& p) { network_bars(p, QColor("#A6A6A6"), true); }),
         footer + "/no_network.png");
    save(icon16([](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(GREY);
             p.drawRoundedRect(QRectF(2, 2, 12, 5), 1.2, 1.2);
             p.drawRoundedRect(QRectF(2, 9, 12, 5), 1.2, 1.2);
             p.setBrush(QColor("#9BE3C4"));
             // The dots lie on the middle lines of the two bars, at 2 + 2.5 and 9 + 2.5.
             p.drawEllipse(QPointF(11.5, 4.5), 1, 1);
             p.drawEllipse(QPointF(11.5, 11.5), 1, 1);
         }),
         footer + "/onpremise.png");
    save(icon16([](QPainter& p) { person_shape(p, QPointF(8, 8), 14, GREY); }),
         footer + "/person.png");
    save(icon16([](QPainter& p) {
             // The two lighter figures come first so that the darker one in front covers them.
             person_shape(p, QPointF(5, 9), 10, QColor("#898989"));
             person_shape(p, QPointF(11, 9), 10, QColor("#898989"));
             person_shape(p, QPointF(8, 8), 12, GREY);
         }),
         footer + "/group.png");
    save(icon16([](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(QColor("#307A5E"));
             p.drawEllipse(QPointF(8, 8), 6, 6);
         }),
         footer + "/online.png");
    save(icon16([](QPainter& p) {
             p.setPen(QPen(QColor("#A6A6A6"), 2));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(8, 8), 5.5, 5.5);
         }),
         footer + "/offline.png");
    // The bar is one unit wide in the middle of two, so each pixel column is half covered and
    // comes out half transparent.
    save(icon16([](QPainter& p) { p.fillRect(QRectF(0.5, 0, 1, 16), QColor("#CAC4D0")); }, 2, 16),
         footer + "/separator.png");
    return 0;
}
