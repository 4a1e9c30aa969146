#pragma once

#include <QFrame>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/camera/camera_device.h"
#include "core/kiosk/kiosk_controller.h"
#include "core/threading/observable.h"
#include "core/threading/receiver.h"
#include "core/threading/ui_timer.h"
#include "ui/i18n/languages.h"
#include "ui/panels/attendance_panel.h"
#include "ui/panels/camera_view.h"
#include "ui/panels/notice_strip.h"
#include "ui/panels/result_view.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace kestro {

class Announcer;
class HeaderPanel;
class FooterPanel;
class CameraPreviewPanel;

struct MainPanelOptions {
    CameraOptions camera;
    GuidanceOptions guidance;
    SpeechOptions speech;
    // The languages of the language button (KESTRO_LANGUAGES); none: no button.
    std::vector<std::string> languages = configured_languages();
    // A chosen language goes back to the default after each verdict and
    // after this long without a press.
    std::chrono::milliseconds language_timeout{30000};
    // After this long without a key or a click anywhere on the screen, the
    // keyboard focus goes back to Capture for the next person.
    std::chrono::milliseconds focus_home_after{10000};
    // The privacy notice at the camera (KESTRO_NOTICE_*); none: no strip.
    std::optional<PrivacyNotice> notice = privacy_notice_from_environment();
};

// The attendance screen of a registered kiosk: header, camera with Capture,
// the activity list when the server's settings ask for it, and the footer
// with the kiosk's two flags. It runs the kiosk's attendance (heartbeat, kept
// punches) while it shows.
class MainPanel : public QFrame {
    Q_OBJECT
  public:
    MainPanel(QWidget* window, KioskController& kiosk, MainPanelOptions options = {});
    ~MainPanel() override;

    void update_ui();
    // Tells the service manager what the screen shows.
    void report_status();
    void update_settings_callback();
    // A recorded event; `photo` is `image` made ready for a card by
    // prepare_photo (null: no picture), so the screen never decodes it.
    void event_callback(const EventReport& event_report, std::optional<Bytes> image,
                        const QImage& photo = {});
    // Stops what runs on the screen's behalf; does not wait for the heartbeat.
    void dispose_view();
    // The keyboard focus back on Capture, for the next person: after a
    // question or popup closed, a verdict, the language going back, and a
    // while without a key. Not while a question is open.
    void focus_capture();

    ObservableBool& bool_network() { return kiosk_.network(); }
    ObservableBool& bool_server_connection() { return kiosk_.server_connection(); }
    HeaderPanel* header_panel() const { return header_panel_; }
    NoticeStrip* notice_strip() const { return notice_strip_; }
    FooterPanel* footer_panel() const { return footer_panel_; }
    CameraPreviewPanel* camera_view() const { return camera_view_; }
    QWidget* camera_frame() const { return camera_frame_; }
    QLabel* camera_caption() const { return camera_caption_; }
    AttendancePanel* attendance_panel() const { return attendance_panel_; }
    // What a screen reader was last told of a verdict in list mode.
    QString verdict_said() const;
    QWidget* attendance_view() const { return attendance_view_; }
    const EventList& event_reports() const { return *event_reports_; }
    bool active() const { return active_; }
    std::shared_ptr<OfflinePunches> offline_punches() const { return kiosk_.offline_punches(); }

  private slots:
    // The amber card of a punch kept until the server is back.
    void punch_kept(const QString& time, bool in_memory);

  signals:
    // The operator pressed Re-Register.
    void re_register_requested();

  protected:
    void showEvent(QShowEvent* event) override;
    // Any key or click in the screen's window starts the wait for focus_capture anew.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The language button's choice, and the way back to the default.
    void choose_language(const QString& code);
    void default_language_again();
    Thumbnail intern(std::optional<Bytes> image);
    void dismiss_cards();
    void show_card(const Card& card, const char* border_color);
    // Where a card of that size goes in the camera frame: beside or below
    // the face outline where there is room, else centred; never over Capture
    // or the frame's caption.
    QPoint card_place(QSize card) const;
    // The camera's caption above the picture, or beside it where the
    // picture leaves room at its sides.
    void place_camera_caption();
    // Into the events, and the activity list when it shows.
    void add_event(const EventReport& event_report, std::optional<Bytes> image,
                   const std::optional<QImage>& photo);

    KioskController& kiosk_;
    std::shared_ptr<EventList> event_reports_ = std::make_shared<EventList>();
    std::shared_ptr<PhotoCache> photos_ = std::make_shared<PhotoCache>();
    std::unordered_multimap<std::size_t, Thumbnail> thumbnails_;
    Receiver receiver_;  // photos prepared for kept punches sent later
    Subscription footer_network_observer_;
    Subscription footer_server_observer_;
    bool active_ = true;
    std::unique_ptr<UiTimer> focus_home_timer_;
    Announcer* verdict_announcer_ = nullptr;   // verdicts said in list mode
    std::unique_ptr<UiTimer> language_timer_;  // back to the default language
    // Capture takes the focus in the loop's next turn after an attempt ends,
    // once the attempt's end has enabled it again.
    std::unique_ptr<UiTimer> focus_after_attempt_;
    std::vector<Subscription> news_;  // the kiosk's attendance news
    NoticeStrip* notice_strip_ = nullptr;
    HeaderPanel* header_panel_ = nullptr;
    FooterPanel* footer_panel_ = nullptr;
    QHBoxLayout* middle_ = nullptr;
    QWidget* camera_frame_ = nullptr;
    QVBoxLayout* camera_column_ = nullptr;
    QLabel* camera_caption_ = nullptr;
    bool caption_beside_ = false;
    CameraPreviewPanel* camera_view_ = nullptr;
    QWidget* attendance_view_ = nullptr;
    AttendancePanel* attendance_panel_ = nullptr;
};

}  // namespace kestro
