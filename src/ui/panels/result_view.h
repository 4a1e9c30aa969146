#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

#include "core/model/model.h"
#include "core/model/outside_text.h"
#include "core/threading/ui_timer.h"
#include "core/util/bytes.h"

namespace kestro {

using Thumbnail = std::shared_ptr<const Bytes>;

// A record's value as a label shows it (see shown_text).
inline QString qtext(const Json& value) {
    return QString::fromStdString(shown_text_of(value));
}

// What one result card shows, worked out once per event.
struct Card {
    QString event_text;
    QColor event_color;
    QString name_line;
    QString time_line;
    QPixmap photo;  // 100 x 100, corners rounded
    // The event text before translation, for lists that outlive a switch of
    // language; empty when `event_text` is all there is.
    std::string event_source = {};
};

// "First Last (E1)"; absent parts are left out rather than written as nulls.
QString name_line(const std::optional<Person>& person);
// Event time plus the zone offset, as "2024-03-05, 12:30:00"; nullopt when
// the time does not parse or the offset is absent.
std::optional<QString> local_time_line(const Json& event_time, const Json& event_timezone);
std::pair<QString, QColor> event_text_and_color(const Json& event_type);

// The largest thumbnail decoded, in pixels (2048 x 2048).
inline constexpr qint64 MAX_THUMBNAIL_PIXELS = qint64{2048} * 2048;
// A thumbnail decoded for a photo shown at `shown`: at about that size where
// the format allows, null (with a warning) when it is no picture or its
// header states more than MAX_THUMBNAIL_PIXELS.
QImage decode_thumbnail(const Bytes& bytes, const QSize& shown);
// A thumbnail made ready for a card (decoded, corners rounded, at the card's
// size); null when it is no picture. Safe on any thread: the capture's worker
// prepares the photo so the UI thread never decodes a server's picture.
QImage prepare_photo(const Bytes& bytes);

// Decoded photos, one per distinct thumbnail, so a person seen a thousand
// times is held once.
class PhotoCache {
  public:
    // nullopt when the bytes are not an image (or the placeholder is missing).
    // A thumbnail not adopted yet is prepared here, on the caller's thread.
    std::optional<QPixmap> photo(const Thumbnail& thumbnail);
    // Keeps a photo prepared elsewhere (null: the thumbnail is no picture).
    void adopt(const Thumbnail& thumbnail, const QImage& prepared);
    std::size_t size() const { return photos_.size(); }

  private:
    std::map<const Bytes*, std::pair<Thumbnail, std::optional<QPixmap>>> photos_;
    std::optional<QPixmap> placeholder_;
};

// The card of one event, or nullopt (with a warning logged) when its
// thumbnail is not an image, its time does not parse or its offset is absent.
std::optional<Card> make_card(const EventReport& report, const Thumbnail& thumbnail,
                              PhotoCache& photos);

// A result card: photo, event in its colour, name line and local time.
class ResultView : public QWidget {
    Q_OBJECT
  public:
    ResultView(QWidget* parent, const Card& card);
    // Sized to its content, at least `min_width` wide; a card wider than
    // `max_width` wraps its lines to fit.
    void fit(int min_width, int max_width);
    // Goes `after` from now, on the time of `ui`.
    void remove_after(std::shared_ptr<UiDispatcher> ui, std::chrono::milliseconds after);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    std::optional<UiTimer> removal_;
};

}  // namespace kestro
