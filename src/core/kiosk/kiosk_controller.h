#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/api/api.h"
#include "core/api/registration.h"
#include "core/attendance/face_capture.h"
#include "core/attendance/kiosk_metrics.h"
#include "core/camera/frame.h"
#include "core/config/preference.h"
#include "core/connectivity/heartbeat.h"
#include "core/kiosk/registration_desk.h"
#include "core/model/view.h"
#include "core/punches/offline_punches.h"
#include "core/state/server_clock.h"
#include "core/state/session.h"
#include "core/threading/dispatcher.h"
#include "core/threading/observable.h"
#include "core/threading/receiver.h"
#include "core/threading/runtime.h"
#include "core/threading/signal.h"
#include "core/threading/ui_timer.h"

namespace kestro {

struct KioskOptions {
    std::unique_ptr<Session> session;  // built from the session file when null
    http::CallOptions api;
    HeartbeatOptions heartbeat;
    OfflinePunchOptions offline;
    // The zero-touch enrolment file; enrolment_file_path() when absent.
    std::optional<std::string> enrol_file;
    // The registration screen's exchange and server search.
    RegistrationDeskOptions registration;
    // Where the fleet's metrics go; empty: none are written.
    std::string metrics_file = preference::metrics_file();
};

// How long a floating result card stays, from RESULT_DIALOG_TIMEOUT (whole
// seconds): 5000 ms when absent, empty, not a whole number or 0; a negative
// value removes the card at once.
std::chrono::milliseconds result_card_timeout(const std::optional<std::string>& setting);

// What the attendance screen hears while the kiosk attends. Each comes on the
// UI thread, and none after stop_attendance().
struct AttendanceNews {
    // The heartbeat merged the server's view of the device into the session.
    Signal<> settings_changed;
    // The kept punches in each state: waiting for the server, unconfirmed,
    // refused after saving.
    Signal<PunchCounts> punches_changed;
    // A kept punch reached the server; its person has gone. With the
    // person's photo when the server had one (else null).
    Signal<EventReport, std::shared_ptr<const Bytes>> punch_sent;
    // A device call was answered (last_answer() has its time).
    Signal<> server_answered;
    // A reading of the server's clock came in.
    Signal<> clock_read;
};

// The kiosk behind the screens: owns the session, the data service and,
// while the attendance screen shows, the heartbeat and the kept punches.
// It stores a registration, gives one up (and finishes that at exit when the
// exit cut it short), and runs the enrolment file. Results of work off the
// UI thread come back on the UI thread, and none after close(). Its work
// runs on `runtime`, which must have a UI dispatcher and outlive it.
class KioskController {
  public:
    explicit KioskController(Runtime& runtime, KioskOptions options = {});
    // Over a session and a data service that outlive it: a screen under test.
    KioskController(Runtime& runtime, Session& session, DataService& data_service,
                    KioskOptions options = {});
    // finish() with a minute's wait, if nobody called it.
    ~KioskController();
    KioskController(const KioskController&) = delete;
    KioskController& operator=(const KioskController&) = delete;

    // Every method below belongs to the UI thread (checked: KESTRO_UI_THREAD_ONLY);
    // the session and the data service are the exception, being shared with
    // the workers under their own locks.
    Session& session() { return session_; }
    DataService& data_service() { return data_service_; }
    // Where its work runs; the screens' own flags and timers use its dispatcher.
    Runtime& runtime() const { return runtime_; }
    bool registered() const;
    // What the bars show of the registration: the server's address and the
    // server's view of the device (its assignee).
    std::optional<std::string> server_url() const;
    std::shared_ptr<const DeviceView> device_view() const;

    // The window is going: no result reaches the UI any more, and no new
    // registration, unregistering or enrolment starts.
    void close();
    bool closing() const;
    // The kiosk's end, in this order: close(); the attendance screen's
    // heartbeat and kept punches stop; the server calls under way get up to
    // `wait` to end (when it owns the session they use; else the heartbeat
    // alone), the UI thread serving them meanwhile; an unregistering they cut
    // short is completed; the metrics file says the kiosk is down. False when
    // calls are still under way: the program then leaves without them. The
    // steps run once; a later call waits again for what is still running.
    bool finish(std::chrono::milliseconds wait);

    // --- The attendance screen of a registered kiosk.
    // What attending reports; connect before start_attendance().
    AttendanceNews& attendance_news() { return news_; }
    // Starts the heartbeat and the kept punches; ends those of an earlier start.
    void start_attendance();
    // Stops them; waits for neither.
    void stop_attendance();
    bool attending() const;
    // The footer's two flags: the heartbeat drives them, any answered call
    // turns the server's on, a call that found no server turns it off.
    ObservableBool& network();
    ObservableBool& server_connection();
    void server_unreachable();
    // When a device call was last answered, on the server's clock when the
    // kiosk's is off.
    std::optional<std::chrono::system_clock::time_point> last_answer() const;
    // The kept punches while attending (the operator's counts, the tests).
    std::shared_ptr<OfflinePunches> offline_punches() const;
    std::size_t punches_waiting() const;
    PunchCounts punch_counts() const;
    std::chrono::seconds heartbeat_interval() const { return heartbeat_options_.report_every; }
    // The latest offset and error of the server's clock in this boot.
    std::optional<std::chrono::milliseconds> clock_offset() const;
    std::optional<std::chrono::milliseconds> clock_error() const;
    std::optional<std::chrono::milliseconds> shown_clock_offset() const;
    // What the server's settings ask of the screen.
    bool shows_activity_list() const;
    std::chrono::milliseconds card_timeout() const;

    // --- Capture, on the attendance screen.
    // Whether the server lets the face peripheral capture, and whether it
    // asks for touchless capture.
    bool face_enabled() const;
    bool server_auto_capture() const;
    // The camera came or went: the session's face peripheral, as the
    // heartbeat reports it.
    void camera_connected(bool available);
    // Starts a capture attempt with `frame` off the UI thread: the face event
    // (kept, or set aside as unconfirmed, as the kiosk keeps punches) and the
    // person's photo. `prepare` runs on that worker with the outcome (a
    // screen decodes the photo there, never on the UI thread); `done` follows
    // on the UI thread, unless close() came first. An attempt that found no
    // server takes the server's flag down first.
    template <typename Prepared>
    void capture(Frame frame, std::function<Prepared(const CaptureOutcome&)> prepare,
                 std::function<void(CaptureOutcome, Prepared)> done) {
        KESTRO_UI_THREAD_ONLY();
        const auto started = std::chrono::steady_clock::now();
        runtime_.run_then_on_ui(
            "capture", receiver_.token(),
            [frame = std::move(frame), &data_service = data_service_, &session = session_,
             offline = offline_, prepare = std::move(prepare)] {
                std::pair<CaptureOutcome, Prepared> result{
                    capture_face(*frame, data_service, session, offline.get()), Prepared{}};
                if (prepare)
                    result.second = prepare(result.first);
                return result;
            },
            [this, started, done = std::move(done)](std::pair<CaptureOutcome, Prepared> result) {
                if (result.first.server_unreachable)
                    server_unreachable();
                attempt_ended(result.first.result, std::chrono::steady_clock::now() - started);
                if (done)
                    done(std::move(result.first), std::move(result.second));
            });
    }

    // --- The fleet's metrics (KioskOptions::metrics_file), written while
    // attending at most once a second on a change and every heartbeat
    // interval: face events by result and attempt durations since the
    // start, with the kiosk's state.
    std::string metrics_text() const;
    // The file without a screen's counts: the kiosk unregistered, or the
    // program ending (`up` false).
    void write_plain_metrics(bool up);

    // --- Registration.
    // The registration screen's exchange and server search; closed with the kiosk.
    RegistrationDesk& registration_desk() { return registration_desk_; }
    // Stores the registration off the UI thread (the keyring may take its
    // time); `done(stored)` follows on the UI thread. False, and nothing
    // done, while closing or while another is being stored.
    bool store_registration(const DeviceView& device_view, bool standalone, const std::string& url,
                            std::function<void(bool stored)> done);
    // Re-Register confirmed: the heartbeat stops, kept punches stop, the
    // server is told, and the registration and the punches are forgotten,
    // off the UI thread; `done()` follows on the UI thread. False, and
    // nothing done, while closing or while one is under way.
    bool unregister(std::function<void()> done);
    bool unregistering() const;
    // An unregistering that the exit cut short still forgets the
    // registration: once confirmed, the kiosk never starts registered again.
    // Called after the exit's bounded wait for server calls.
    void complete_unregistering();

    // --- Zero-touch enrolment.
    // The enrolment file's code, once per run and only while not closing;
    // its attempt is then under way until registration_failed() or a stored
    // registration ends it.
    std::optional<RegistrationCode> take_enrolment_code();
    // A registration attempt failed: the enrolment file goes when the server
    // refused its token, and stays for the next start when it was not reached.
    void registration_failed(RegistrationError error);
    const std::string& enrolment_file() const { return enrol_file_; }

  private:
    bool wait_for_calls(std::chrono::milliseconds wait);
    void remove_enrolment_file();
    void attempt_ended(AttemptResult result, std::chrono::nanoseconds duration);
    void metrics_changed();
    void write_metrics();
    // Ages and times move between changes: written anew every heartbeat
    // interval (at most a minute) as well.
    void metrics_beat();
    void cancel_metrics();
    std::optional<ClockReading> latest_clock_reading() const;

    Runtime& runtime_;
    std::unique_ptr<Session> own_session_;
    std::unique_ptr<DataService> own_data_service_;
    Session& session_;
    DataService& data_service_;
    HeartbeatOptions heartbeat_options_;
    OfflinePunchOptions offline_options_;
    std::string enrol_file_;
    std::string metrics_file_;
    RegistrationDesk registration_desk_;
    KioskMetrics metrics_;
    std::optional<std::chrono::steady_clock::time_point> metrics_written_;
    bool camera_available_ = false;
    // Where the flags' observers and the results run.
    std::shared_ptr<UiDispatcher> ui_ = runtime_.ui();
    std::shared_ptr<ObservableBool> network_ = std::make_shared<ObservableBool>(true, ui_);
    std::shared_ptr<ObservableBool> server_connection_ =
        std::make_shared<ObservableBool>(false, ui_);
    // Both stopped when the attendance screen stops.
    UiTimer metrics_write_{ui_, std::chrono::milliseconds(0), [this] { write_metrics(); }};
    UiTimer metrics_beat_{
        ui_,
        std::chrono::duration_cast<std::chrono::milliseconds>(std::min<std::chrono::nanoseconds>(
            heartbeat_options_.report_every, std::chrono::minutes(1))),
        [this] { metrics_beat(); }};
    std::optional<std::chrono::system_clock::time_point> last_answer_;
    bool closing_ = false;
    bool finished_ = false;
    bool calls_done_ = false;  // finish() found the calls ended
    bool attending_ = false;
    bool storing_ = false;
    bool unregistering_ = false;
    bool enrolment_tried_ = false;
    bool enrolling_ = false;  // the registration under way came from the enrolment file
    // Disposed at close: results of the registration and unregistering.
    Receiver receiver_;
    // Disposed at each stop_attendance: what the attendance screen hears.
    std::unique_ptr<Receiver> attendance_;
    AttendanceNews news_;
    std::unique_ptr<Heartbeat> heartbeat_;
    std::shared_ptr<OfflinePunches> offline_;
    Subscription answer_watch_;
    Subscription clock_watch_;
    std::vector<Subscription> flag_watches_;
};

}  // namespace kestro
