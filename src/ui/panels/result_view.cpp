/*
 * Turns a recorded event into the card a person sees. make_card gathers text, colour, name, local
 * time and photo into a Card, and ResultView lays them out and announces them to a screen reader.
 * Photos come as encoded bytes: decode_thumbnail checks and decodes them, card_image gives them
 * the card's size and corners, and PhotoCache keeps the resulting pixmaps for reuse. An unreadable
 * time or photo does not stop a card, as the time as sent or the placeholder takes its place; an
 * event without an event log gives none.
 */
#include "ui/panels/result_view.h"

#include "core/attendance/spoken_verdict.h"
#include "ui/i18n/languages.h"

#include <QAccessible>
#include <QBuffer>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

#include "core/config/app_paths.h"
#include "core/util/time_util.h"
#include "ui/style/paint_util.h"
#include "ui/style/palette.h"
#include "ui/style/style.h"
#include "ui/widgets/plain_label.h"

namespace kestro {

namespace {

constexpr int PHOTO_SIZE = 100;
constexpr int PHOTO_RADIUS = 20;

QImage card_image(const QImage& image) {
    // Rounded before scaling, so the smooth scaling softens the corners as well. A picture that is
    // not square is stretched, which makes the result fill the photo label exactly.
    const QImage rounded = add_rounded_corners(image, PHOTO_RADIUS);
    return rounded.scaled(style::px(PHOTO_SIZE), style::px(PHOTO_SIZE), Qt::IgnoreAspectRatio,
                          Qt::SmoothTransformation);
}

}  // namespace

QImage decode_thumbnail(const Bytes& bytes, const QSize& shown) {
    // fromRawData does not copy: the array points into bytes, which must stay alive and unchanged
    // until the read below is done.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The stored orientation is applied during the read, while size() and setScaledSize go by the
    // picture as stored. For a photo to be turned by 90 degrees, width and height are therefore
    // swapped here; the square prepare_photo asks for makes no difference between them.
    reader.setAutoTransform(true);
    // The size the header states, before a pixel is decoded: a picture
    // bomb is refused here, not after hundreds of megabytes.
    const QSize size = reader.size();
    // The size is invalid when the bytes are no known picture or the format does not state it. The
    // product is taken in 64 bits, since 65536 x 65536 would overflow an int and could slip under
    // the limit.
    if (!size.isValid() || size.isEmpty() ||
        static_cast<qint64>(size.width()) * size.height() > MAX_THUMBNAIL_PIXELS) {
        spdlog::warn("The photo is not shown: {}x{} pixels is no thumbnail", size.width(),
                     size.height());
        return {};
    }
    // Decoded at about the size shown where the format can (JPEG scales
    // while decoding), never larger than the picture.
    if (size.width() > shown.width() || size.height() > shown.height())
        reader.setScaledSize(size.scaled(shown, Qt::KeepAspectRatioByExpanding));
    // An 800 x 400 picture for a shown size of 200 x 200 is read at 400 x 200, as the expanding
    // mode covers the square instead of fitting inside it. A failed read gives a null image.
    return reader.read();
}

// Decodes for twice the card's side, which leaves card_image more detail to round and scale down
// from. A null image means the bytes could not be shown, and adopt records it as such.
QImage prepare_photo(const Bytes& bytes) {
    const QImage image =
        decode_thumbnail(bytes, QSize(2 * style::px(PHOTO_SIZE), 2 * style::px(PHOTO_SIZE)));
    return image.isNull() ? QImage() : card_image(image);
}

QString name_line(const std::optional<Person>& person) {
    if (!person)
        return QCoreApplication::translate("kestro::ResultView", "Unknown person");
    // Empty parts are left out, so no double spaces appear: "Ana", an empty last name and the code
    // 17 give "Ana (17)". A person with none of the three reads like no person at all.
    QStringList parts;
    for (const Json* part : {&person->firstName, &person->lastName}) {
        const QString text = qtext(*part);
        if (!text.isEmpty())
            parts << text;
    }
    const QString code = qtext(person->employeeCode);
    if (!code.isEmpty())
        parts << "(" + code + ")";
    return parts.isEmpty() ? QCoreApplication::translate("kestro::ResultView", "Unknown person")
                           : parts.join(' ');
}

// Moves the server's time by the event's offset in seconds and formats it. No value means it
// cannot be worked out, and make_card then shows the time as sent.
std::optional<QString> local_time_line(const Json& event_time, const Json& event_timezone) {
    // Checked first because get_ref throws when the value is not a string.
    if (!event_time.is_string() || !event_timezone.is_number())
        return std::nullopt;
    const auto parsed = parse_server_time(event_time.get_ref<const std::string&>());
    if (!parsed)
        return std::nullopt;
    using namespace std::chrono;
    const sys_days day = year{parsed->year} / month{static_cast<unsigned>(parsed->month)} /
                         std::chrono::day{static_cast<unsigned>(parsed->day)};
    // Real offsets lie within ±18 hours; beyond that (or not finite) the
    // server's time cannot be shown truthfully, and the card is not built,
    // as for an absent offset. Fractions of a second are dropped.
    const double zone = event_timezone.get<double>();
    constexpr double MAX_OFFSET_S = 18 * 3600;
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too. It has to precede the cast below, which is undefined for a double too large for the
    // integer.
    if (!(zone >= -MAX_OFFSET_S && zone <= MAX_OFFSET_S))
        return std::nullopt;
    const auto offset = seconds(static_cast<long long>(zone));
    // Adding to a point in time carries over days, months and years: 2024-01-31 23:30:00 with an
    // offset of 3600 becomes 2024-02-01 00:30:00.
    const auto local =
        day + hours(parsed->hour) + minutes(parsed->minute) + seconds(parsed->second) + offset;
    // floor and not a cast: before 1970 a cast would round up to the next day and leave a negative
    // time of day.
    const auto local_day = floor<days>(local);
    const year_month_day ymd{local_day};
    const hh_mm_ss hms{local - local_day};
    return QString::asprintf("%04d-%02u-%02u, %02ld:%02ld:%02lld", static_cast<int>(ymd.year()),
                             static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                             static_cast<long>(hms.hours().count()),
                             static_cast<long>(hms.minutes().count()),
                             static_cast<long long>(hms.seconds().count()));
}

// Any value other than the two strings, even one that is no string, gets the access colour.
std::pair<QString, QColor> event_text_and_color(const Json& event_type) {
    const QString text = translated(event_text(event_type));
    if (event_type == "CHECKIN")
        return {text, QColor(palette::RESULT_VIEW_CHECKIN_BACKGROUND_COLOR)};
    if (event_type == "CHECKOUT")
        return {text, QColor(palette::RESULT_VIEW_CHECKOUT_BACKGROUND_COLOR)};
    return {text, QColor(palette::RESULT_VIEW_ACCESS_BACKGROUND_COLOR)};
}

std::optional<QPixmap> PhotoCache::photo(const Thumbnail& thumbnail) {
    if (!thumbnail || thumbnail->empty()) {
        // Loaded on first need and then kept. If the file cannot be read nothing is stored, so the
        // next call tries again.
        if (!placeholder_) {
            QImage image(QString::fromStdString(app_paths().RESOURCE_DIR + "/sample_user.jpg"));
            if (image.isNull())
                return std::nullopt;
            placeholder_ = QPixmap::fromImage(card_image(image));
        }
        return placeholder_;
    }
    // A hit can hold an empty optional: that picture could not be decoded, and it is not tried
    // again.
    if (const auto it = photos_.find(thumbnail.get()); it != photos_.end())
        return it->second.second;
    adopt(thumbnail, prepare_photo(*thumbnail));
    // at() finds the entry because adopt stores one for any thumbnail that is not empty, even when
    // the decoding failed.
    return photos_.at(thumbnail.get()).second;
}

void PhotoCache::adopt(const Thumbnail& thumbnail, const QImage& prepared) {
    if (!thumbnail || thumbnail->empty())
        return;
    std::optional<QPixmap> pixmap;
    if (!prepared.isNull())
        pixmap = QPixmap::fromImage(prepared);
    // The key is only an address, so the entry also holds the thumbnail itself. If the bytes were
    // freed, another picture could get the same address and be shown with this photo.
    photos_.insert_or_assign(thumbnail.get(), std::make_pair(thumbnail, std::move(pixmap)));
}

std::optional<Card> make_card(const EventReport& report, const Thumbnail& thumbnail,
                              PhotoCache& photos) {
    if (!report.eventlog) {
        spdlog::warn("Result card not shown: the event has no event log");
        return std::nullopt;
    }
    const Eventlog& log = *report.eventlog;
    // The event is recorded: the person sees their card whatever else is
    // wrong with it.
    auto time = local_time_line(log.eventTime, log.eventTimeZone);
    if (!time) {
        spdlog::warn("Result card with the event time as sent: {} with offset {} is not readable",
                     log_text(to_json_text(log.eventTime)),
                     log_text(to_json_text(log.eventTimeZone)));
        time = qtext(log.eventTime);
    }
    auto photo = photos.photo(thumbnail);
    if (!photo) {
        spdlog::warn("Result card with the placeholder photo: the photo is not an image");
        // May come back empty as well when the placeholder file is missing; the card then gets a
        // null pixmap.
        photo = photos.photo(nullptr);
    }
    // text is the translated wording; the card's last field keeps the same wording before
    // translation.
    const auto [text, color] = event_text_and_color(log.eventType);
    return Card{text,
                color,
                name_line(log.person),
                *time,
                photo.value_or(QPixmap()),
                event_text(log.eventType)};
}

ResultView::ResultView(QWidget* parent, const Card& card) : QWidget(parent) {
    setObjectName("ResultView");
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // What a screen reader announces when the card shows.
    setAccessibleName(card.event_text + ", " + card.name_line + ", " + card.time_line);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(5, 5, 5, 5);
    auto* photo = new PlainLabel(" ", this);
    photo->setPixmap(card.photo);
    photo->setFixedSize(style::px(PHOTO_SIZE), style::px(PHOTO_SIZE));
    photo->setAccessibleName(card.name_line);
    photo->setStyleSheet("background: transparent;");
    row->addWidget(photo, 0, Qt::AlignVCenter);
    row->addSpacing(10);

    auto* details = new QVBoxLayout;
    details->setSpacing(0);
    QFont event_font = style::font(palette::RESULT_VIEW_EVENT_TEXT_SIZE);
    QFont text_font = style::font(palette::RESULT_VIEW_TEXT_SIZE);
    auto* event = new PlainLabel(card.event_text, this);
    event->setFont(event_font);
    event->setStyleSheet(style::caption(card.event_color.name()));
    auto* name = new PlainLabel(card.name_line, this);
    name->setFont(text_font);
    name->setStyleSheet(style::caption(palette::BLACK_90));
    auto* time = new PlainLabel(card.time_line, this);
    time->setFont(text_font);
    time->setStyleSheet(style::caption(palette::BLACK_80));
    details->addWidget(event);
    details->addWidget(name);
    details->addWidget(time);
    row->addLayout(details, 1);
}

void ResultView::remove_after(std::shared_ptr<UiDispatcher> ui, std::chrono::milliseconds after) {
    // The timer is a member of this widget, so deleting the widget directly would destroy the
    // timer inside its own callback; deleteLater waits for the event loop.
    removal_.emplace(std::move(ui), after, [this] { deleteLater(); });
    removal_->start();
}

// With limits of 300 and 500, a card 240 wide grows to 300, one of 400 stays, and one of 620
// becomes 500 with its text wrapped. If the minimum is above the maximum, the maximum holds.
void ResultView::fit(int min_width, int max_width) {
    adjustSize();
    if (width() <= max_width) {
        resize(std::max(width(), std::min(min_width, max_width)), height());
        return;
    }
    // The label with a pixmap is the photo, which has a fixed size and no text to wrap.
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->pixmap().isNull())
            label->setWordWrap(true);
    }
    // Makes the layout take in the new wrapping before it is asked for the height at that width.
    layout()->activate();
    resize(max_width, layout()->totalHeightForWidth(max_width));
}

// The alert lets a screen reader speak the accessible name set in the constructor, although the
// card never takes the focus here.
void ResultView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

}  // namespace kestro
