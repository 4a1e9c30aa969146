/*
 * Checks the parts of a result card: the event's label and colour, the local time line, the name
 * line and the photo. The functions are called directly on tables of values and on images built in
 * memory, without a panel. make_card() brings the parts together and takes its photo from a
 * PhotoCache, which decodes thumbnail bytes unless a prepared photo was adopted for them. Bad
 * input has two outcomes: a time that cannot be shown gives no value, while an unusable photo
 * gives the placeholder.
 */
#include "ui/panels/result_view.h"

#include <gtest/gtest.h>

#include <limits>

#include <QBuffer>

#include "log_capture.h"
#include "sample_events.h"
#include "ui/style/paint_util.h"

namespace kestro {
namespace {

using test::LogCapture;
using test::report;

TEST(ResultCards, TextsColoursAndLocalTime) {
    struct Case {
        Json type;
        const char* text;
        const char* colour;
    };
    // A type that is neither check-in nor check-out falls back to "Access", and so do an empty
    // string and a JSON null.
    for (const auto& c :
         {Case{"CHECKIN", "Check-in", "#307a5e"}, Case{"CHECKOUT", "Check-out", "#e3162a"},
          Case{"BREAK", "Access", "#d6ad30"}, Case{"", "Access", "#d6ad30"},
          Case{nullptr, "Access", "#d6ad30"}}) {
        const auto [text, colour] = event_text_and_color(c.type);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(colour.name(), c.colour);
    }
    struct TimeCase {
        const char* time;
        Json zone;
        std::optional<QString> shown;
    };
    // The zone is an offset in seconds added to UTC: 19800 is 5 h 30 min, so 07:00 becomes 12:30,
    // and -18000 takes 02:00 back to 21:00 the day before. A fraction is dropped, as 19800.9
    // shows. An offset of 18 h is accepted, and one second beyond -18 h is refused. The huge,
    // infinite and NaN rows matter because converting such a double to an integer is undefined in
    // C++.
    for (const auto& c :
         {TimeCase{"2024-03-05 07:00:00", 19800, QString("2024-03-05, 12:30:00")},
          TimeCase{"2024-03-05 07:00:00", -18000, QString("2024-03-05, 02:00:00")},
          TimeCase{"2024-03-05 02:00:00", -18000, QString("2024-03-04, 21:00:00")},
          TimeCase{"2024-12-31 23:30:00", 3600, QString("2025-01-01, 00:30:00")},
          TimeCase{"2024-03-05 07:00:00", nullptr, std::nullopt},
          TimeCase{"05/03/2024 07:00", 0, std::nullopt},
          // Offsets no zone has cannot be shown truthfully:
          // no card, as without an offset.
          TimeCase{"2024-03-05 07:00:00", 19800.9, QString("2024-03-05, 12:30:00")},
          TimeCase{"2024-03-05 07:00:00", 18 * 3600, QString("2024-03-06, 01:00:00")},
          TimeCase{"2024-03-05 07:00:00", -18 * 3600 - 1, std::nullopt},
          TimeCase{"2024-03-05 07:00:00", 1e15, std::nullopt},
          TimeCase{"2024-03-05 07:00:00", 1e300, std::nullopt},
          TimeCase{"2024-03-05 07:00:00", -1e300, std::nullopt},
          TimeCase{"2024-03-05 07:00:00", INT64_MIN, std::nullopt},
          TimeCase{"2024-03-05 07:00:00", UINT64_MAX, std::nullopt},
          TimeCase{"2024-03-05 07:00:00", std::numeric_limits<double>::infinity(), std::nullopt},
          TimeCase{"2024-03-05 07:00:00", std::numeric_limits<double>::quiet_NaN(),
                   std::nullopt}}) {
        EXPECT_EQ(local_time_line(c.time, c.zone), c.shown) << c.time;
    }
    Person p;
    p.firstName = "First";
    p.lastName = "Last";
    p.employeeCode = "E1";
    EXPECT_EQ(name_line(p), "First Last (E1)");
    // A null last name leaves no double space behind, and a person without any names gets a fixed
    // text.
    p.lastName = nullptr;
    EXPECT_EQ(name_line(p), "First (E1)");
    EXPECT_EQ(name_line(Person{}), "Unknown person");
}

TEST(ResultCards, RoundedCornersAndSqueezedPhoto) {
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    const QImage rounded = add_rounded_corners(wide, 20);
    // The corner pixel lies outside the arc of radius 20 and must be transparent. The source
    // format has no alpha, so the result needs one that does.
    EXPECT_EQ(qAlpha(rounded.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(rounded.pixel(100, 50)), 255);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    wide.save(&buffer, "PNG");
    PhotoCache photos;
    const auto thumb = std::make_shared<const Bytes>(bytes.begin(), bytes.end());
    const auto photo = photos.photo(thumb);
    ASSERT_TRUE(photo);
    // The 200 x 100 picture is squeezed to a square; its proportions are not kept.
    EXPECT_EQ(photo->size(), QSize(100, 100));
    // Placeholder when there is none, and when the photo is not an image:
    // a recorded event always gets its card.
    const auto placeholder = photos.photo(nullptr);
    ASSERT_TRUE(placeholder);
    const auto junk = std::make_shared<const Bytes>(Bytes{1, 2, 3});
    LogCapture log;
    const auto card = make_card(report("CHECKIN", "A"), junk, photos);
    ASSERT_TRUE(card);
    // Compared as images, pixel by pixel, with the placeholder the cache gives for a missing
    // photo.
    EXPECT_EQ(card->photo.toImage(), placeholder->toImage());
    EXPECT_TRUE(log.any_contains("warning Result card with the placeholder photo"));

    // A photo prepared on a worker is kept as it is: the cache does not decode
    // the thumbnail again (here bytes that are no picture at all).
    const auto adopted = std::make_shared<const Bytes>(Bytes{4, 5, 6});
    // The photo comes from the red picture but is filed under the bytes 4, 5, 6. Getting the red
    // one back shows the cache was used, since decoding those bytes could not produce it.
    photos.adopt(adopted, prepare_photo(*thumb));
    const auto kept = photos.photo(adopted);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->toImage(), photo->toImage());
}

Bytes encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return Bytes(bytes.begin(), bytes.end());
}

// A thumbnail is decoded at about the size shown; a picture whose header
// states more pixels than a thumbnail has is refused before decoding.
TEST(ResultCards, ThumbnailsAreBoundedBeforeDecoding) {
    QImage small(20, 20, QImage::Format_RGB32);
    small.fill(Qt::green);
    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    QImage huge(5600, 5600, QImage::Format_Grayscale8);  // compresses to a few KB
    huge.fill(0);
    // A small JPEG whose frame header claims 8192 x 8192.
    Bytes lying = encoded(small, "JPEG");
    // Finds the first FF C0 marker, which opens a baseline JPEG frame header. Two length bytes and
    // one precision byte follow it, then height and width as big-endian pairs at offsets 5 and 7:
    // 0x2000 is 8192. The picture data remains that of a 20 x 20 image, so a refusal can rest only
    // on the stated size.
    for (std::size_t i = 0; i + 8 < lying.size(); ++i) {
        if (lying[i] == 0xFF && lying[i + 1] == 0xC0) {
            lying[i + 5] = 0x20;
            lying[i + 6] = 0x00;
            lying[i + 7] = 0x20;
            lying[i + 8] = 0x00;
            break;
        }
    }
    struct Case {
        const char* name;
        Bytes bytes;
        QSize decoded;  // empty: refused
    };
    // The scaled picture covers the 200 x 200 target instead of fitting inside it: 480 shrinks to
    // 200, and 640 x 200 / 480 gives 266 after the fraction is cut. A picture already smaller
    // keeps its size.
    const Case cases[] = {
        {"small PNG, never enlarged", encoded(small, "PNG"), QSize(20, 20)},
        {"camera JPEG, scaled while decoding", encoded(photo, "JPEG"), QSize(266, 200)},
        {"5600 x 5600 PNG", encoded(huge, "PNG"), QSize()},
        {"JPEG claiming 8192 x 8192", lying, QSize()},
        {"not a picture", Bytes{1, 2, 3}, QSize()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = decode_thumbnail(c.bytes, QSize(200, 200));
        if (c.decoded.isEmpty()) {
            EXPECT_TRUE(image.isNull());
        } else {
            EXPECT_EQ(image.size(), c.decoded);
        }
    }
}

}  // namespace
}  // namespace kestro
