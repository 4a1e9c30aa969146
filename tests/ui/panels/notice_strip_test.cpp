/*
 * Checks a privacy notice from its raw settings to the pixels on screen. The first test parses
 * notice text and reads it from environment variables, without building a panel. The screen tests
 * put a PrivacyNotice into the panel options, build a MainPanel on a kiosk and a DataService, and
 * inspect the strip it exposes. One re-wraps the label's text at many widths through line_starts;
 * the other decodes the displayed QR code and compares widget positions. Both call dispose_view
 * while the kiosk and service are still alive.
 */
#include "ui/panels/notice_strip.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPushButton>
#include <QTextLayout>

#include <opencv2/core.hpp>

#include <cstdlib>
#include <vector>

#include "core/camera/qr_decoder.h"
#include "qt_wait.h"
#include "screen_fixture.h"
#include "ui/i18n/languages.h"
#include "ui/panels/camera_view.h"
#include "ui/panels/main_panel.h"
#include "ui/widgets/progress_button.h"

namespace kestro {
namespace {

// Entries are split at the colon and trimmed on both sides, so "es : Acme... " yields the key "es"
// and a text without its trailing space. An unknown language, a line without a colon and a
// language with empty text are dropped without discarding the valid entries around them.
TEST(PrivacyNotice, TextsPerLanguageFromTheFileOrTheSetting) {
    EXPECT_EQ(notice_texts("# who, why, how long\n"
                           "en: Acme Ltd checks your face to record your hours.\n"
                           "es : Acme comprueba su cara para registrar su jornada. \n"
                           "xx: not a language\n"
                           "no colon here\n"
                           "de:\n"),
              (std::map<std::string, std::string>{
                  {"en", "Acme Ltd checks your face to record your hours."},
                  {"es", "Acme comprueba su cara para registrar su jornada."}}));
    const PrivacyNotice notice{{{"es", "Texto"}, {"en", "Text"}}, "https://acme.example/privacy"};
    EXPECT_EQ(notice.text_in("es"), "Texto");
    // There is no "pl" entry, so the lookup falls back to English even though "es" is also
    // present.
    EXPECT_EQ(notice.text_in("pl"), "Text");

    // The environment belongs to the whole process, so values inherited from the shell must go
    // before the unset case can be checked.
    unsetenv("KESTRO_NOTICE_FILE");
    unsetenv("KESTRO_NOTICE_TEXT");
    unsetenv("KESTRO_NOTICE_URL");
    EXPECT_FALSE(privacy_notice_from_environment());
    setenv("KESTRO_NOTICE_URL", "https://acme.example/privacy", 1);
    const auto url_only = privacy_notice_from_environment();
    ASSERT_TRUE(url_only);
    // A URL alone is enough to make a notice; its text map simply stays empty.
    EXPECT_TRUE(url_only->texts.empty());
    setenv("KESTRO_NOTICE_TEXT", "We check faces.", 1);
    // The setting holds plain text with no language prefix, and it is found under "en".
    EXPECT_EQ(privacy_notice_from_environment()->text_in("en"), "We check faces.");
    unsetenv("KESTRO_NOTICE_TEXT");
    unsetenv("KESTRO_NOTICE_URL");
}

// The lines a label's text falls into at `width`: where each starts.
std::vector<int> line_starts(const QString& text, const QFont& font, int width) {
    // WordWrap breaks only at word boundaries: a word wider than the line overflows instead of
    // being split, so even the narrowest width is a fair check.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    std::vector<int> starts;
    layout.beginLayout();
    // Each line takes its share of the text when its width is set, so that must happen before the
    // next createLine. An invalid line means the text is used up.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        starts.push_back(line.textStart());
    }
    layout.endLayout();
    return starts;
}

class NoticeScreenTest : public test::ScreenFixture {};

// The address is read off the strip and typed: it never breaks across lines,
// at any width its label may have, in the strip's own font.
TEST_F(NoticeScreenTest, TheAddressWrapsAsOneWord) {
    register_session();
    DataService service(session, options);
    auto o = main_options();
    o.notice = PrivacyNotice{
        {{"en", "Acme Ltd compares your face with your enrolled photo to record your hours."}},
        "https://acme.example/privacy/time-and-attendance"};
    const auto kiosk = make_kiosk(service);
    MainPanel screen(nullptr, *kiosk, std::move(o));
    screen.resize(1000, 600);
    screen.show();
    test::process_events();
    const QLabel* label = screen.notice_strip()->text_label();
    const QString text = label->text();
    // Indexes count the invisible joiners too, as do the line starts compared with them. A result
    // of -1 would mean no address was found, and 0 that no notice text precedes it.
    const int url_start = static_cast<int>(text.indexOf("https:"));
    ASSERT_GT(url_start, 0);
    for (int width = 120; width <= 900; width += 2) {
        for (const int start : line_starts(text, label->font(), width)) {
            // A line may begin exactly at the address: with url_start at 80, a start of 80 passes
            // and 81 fails.
            EXPECT_FALSE(start > url_start && start < text.size())
                << "a line starts inside the address at width " << width << ": "
                << text.mid(start).toStdString();
        }
    }
    // Shown as it is: the joiners are not drawn, and the name has none.
    QString shown = text.mid(url_start);
    EXPECT_EQ(shown.remove(QChar(0x2060)), "https://acme.example/privacy/time-and-attendance");
    EXPECT_FALSE(screen.notice_strip()->text_label()->accessibleName().contains(QChar(0x2060)));
    screen.dispose_view();
}

// Set, the strip shows the text and a QR code that reads back as the URL,
// named once for assistive tools, between the camera and the footer: never over
// the picture or Capture. Unset, there is no strip.
TEST_F(NoticeScreenTest, ShownBelowTheCameraWithAReadableCode) {
    register_session();
    DataService service(session, options);
    const std::string url = "https://acme.example/privacy";
    const std::string text =
        "Acme Ltd compares your face with your enrolled photo to record your working hours. "
        "Pictures are not kept.";
    for (const QSize size : {QSize(1000, 600), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        // Built anew for each size, because the panel takes the options by move.
        auto o = main_options();
        o.notice = PrivacyNotice{{{"en", text}}, url};
        const auto kiosk = make_kiosk(service);
        MainPanel screen(nullptr, *kiosk, std::move(o));
        screen.resize(size);
        screen.show();
        // The picture's area is compared below, so the preview must have an image first; the
        // remaining events are then processed before anything is measured.
        ASSERT_TRUE(test::wait_until([&] { return screen.camera_view()->preview()->has_image(); }));
        test::process_events();
        NoticeStrip* strip = screen.notice_strip();
        ASSERT_NE(strip, nullptr);
        EXPECT_TRUE(strip->isVisible());
        // Named once, by its text: the strip itself has no name of its own.
        EXPECT_EQ(strip->text_label()->accessibleName().toStdString(), text + " " + url);
        EXPECT_EQ(strip->accessibleName(), "");
        EXPECT_TRUE(strip->text_label()->text().startsWith(QString::fromStdString(text)));
        // The whole text shows: its lines fit the strip's label.
        EXPECT_LE(strip->text_label()->heightForWidth(strip->text_label()->width()),
                  strip->text_label()->height());

        const QImage code =
            strip->code_label()->pixmap().toImage().convertToFormat(QImage::Format_Grayscale8);
        ASSERT_FALSE(code.isNull());
        // The matrix borrows the image's buffer, so code must outlive grey. The row stride is
        // passed because QImage pads rows to four bytes: a 101-pixel row occupies 104.
        cv::Mat grey(code.height(), code.width(), CV_8UC1, const_cast<uchar*>(code.bits()),
                     static_cast<std::size_t>(code.bytesPerLine()));
        cv::Mat bgr;
        // The decoder is given a three-channel image, so the grey plane is repeated as blue, green
        // and red.
        cv::Mat channels[] = {grey, grey, grey};
        cv::merge(channels, 3, bgr);
        EXPECT_EQ(decode_first_symbol(bgr), url);

        // Widget positions are relative to their parents, so all three rectangles are mapped to
        // the screen before being compared.
        const QRect strip_area(strip->mapTo(&screen, QPoint(0, 0)), strip->size());
        const auto* picture = screen.camera_view()->preview();
        const QRect picture_area(picture->mapTo(&screen, QPoint(0, 0)), picture->size());
        const auto* capture = screen.camera_view()->capture_button()->button();
        const QRect capture_area(capture->mapTo(&screen, QPoint(0, 0)), capture->size());
        EXPECT_FALSE(strip_area.intersects(picture_area));
        EXPECT_FALSE(strip_area.intersects(capture_area));
        screen.dispose_view();
    }
    const auto kiosk = make_kiosk(service);
    MainPanel plain(nullptr, *kiosk, main_options());
    EXPECT_EQ(plain.notice_strip(), nullptr);
    // Searching the children also rules out a strip that exists but is not returned by the
    // accessor.
    EXPECT_TRUE(plain.findChildren<NoticeStrip*>().isEmpty());
    plain.dispose_view();
}

}  // namespace
}  // namespace kestro
