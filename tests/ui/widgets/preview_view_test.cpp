#include "ui/widgets/preview_view.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <QPaintEvent>
#include <QSignalSpy>

#include "qt_wait.h"

namespace kestro {
namespace {

using test::wait_ms;
using test::wait_until;

// The owner makes pictures for the area: told of each new size, once.
TEST(Preview, SignalsTheBoxWhenTheAreaChanges) {
    QWidget window;
    PreviewView preview(&window);
    QSignalSpy box(&preview, &PreviewView::box_changed);
    preview.set_area(QRect(0, 0, 640, 360));
    preview.set_area(QRect(0, 0, 640, 360));
    preview.set_area(QRect(10, 0, 800, 450));
    ASSERT_EQ(box.count(), 2);
    EXPECT_EQ(box.at(0).at(0).toSize(), QSize(640, 360) * window.devicePixelRatio());
    EXPECT_EQ(box.at(1).at(0).toSize(), QSize(800, 450) * window.devicePixelRatio());
}

TEST(Preview, FramesAndOutlinesLeaveTheCoversAlone) {
    class Recorder : public QObject {
      public:
        QRegion painted;
        int cover_paints = 0;
        QWidget* cover = nullptr;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                if (watched == cover)
                    ++cover_paints;
                else
                    painted += static_cast<QPaintEvent*>(event)->region();
            }
            return false;
        }
    };
    QWidget window;
    window.resize(640, 360);
    PreviewView preview(&window);
    QWidget cover(&window);  // made later: above the picture
    // Styled like the guidance line: Qt does not know it hides what is below.
    cover.setAttribute(Qt::WA_StyledBackground);
    cover.setStyleSheet("background-color: #f2f2f2;");
    cover.setGeometry(0, 300, 640, 60);
    preview.add_opaque_cover(&cover);
    preview.set_area(QRect(0, 0, 640, 360));
    Recorder recorder;
    recorder.cover = &cover;
    preview.installEventFilter(&recorder);
    cover.installEventFilter(&recorder);
    std::uint64_t number = 0;
    const auto show = [&] {
        auto frame = std::make_shared<CameraFrame>();
        frame->preview = cv::Mat(360, 640, CV_8UC4, cv::Scalar::all(number * 20 % 256));
        frame->number = ++number;
        preview.show_frame(frame);
        test::process_events();
    };
    window.show();
    show();
    ASSERT_TRUE(wait_until([&] { return recorder.cover_paints > 0; }));
    const int cover_paints = recorder.cover_paints;
    const auto painted = PreviewView::painted_frames();
    show();
    show();
    EXPECT_EQ(PreviewView::painted_frames(), painted + 2);
    // The outline moves with the face: drawn with the next frame, or at once
    // when frames have stopped coming; over the picture only.
    const QRect face(256, 72, 128, 108);
    recorder.painted = {};
    preview.set_outline(QRectF(0.4, 0.2, 0.2, 0.3), Qt::green);
    show();
    EXPECT_TRUE(recorder.painted.contains(face));
    wait_ms(PreviewView::OUTLINE_WAIT.count() + 50);
    recorder.painted = {};
    preview.set_outline(QRectF(0.42, 0.2, 0.2, 0.3), Qt::green);
    test::process_events();
    EXPECT_TRUE(recorder.painted.contains(face.translated(13, 0)));
    EXPECT_FALSE(recorder.painted.intersects(QRect(0, 300, 640, 60)));
    preview.set_outline(std::nullopt, {});
    show();
    EXPECT_EQ(recorder.cover_paints, cover_paints);
    // What was painted last has no outline: the picture's grey all over.
    const QImage shown = window.grab(QRect(0, 0, 640, 300)).toImage();
    const QRgb grey = shown.pixel(0, 0);
    for (int x = 240; x < 400; x += 4)
        EXPECT_EQ(shown.pixel(x, 72), grey) << x;
}

}  // namespace
}  // namespace kestro
