#include "core/kiosk/kiosk_controller.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/api/enrolment.h"
#include "core/attendance/face_capture.h"
#include "core/model/json_text.h"
#include "core/state/server_clock.h"
#include "core/threading/dispatcher.h"
#include "core/util/version.h"

namespace kestro {

std::chrono::milliseconds result_card_timeout(const std::optional<std::string>& setting) {
    constexpr std::chrono::milliseconds DEFAULT{5000};
    if (!setting)
        return DEFAULT;
    std::string_view text = *setting;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    long long seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return DEFAULT;
    if (seconds == 0)
        return DEFAULT;
    if (seconds < 0)
        return {};
    // At most a day: the product is taken only within that range, so no
    // server value can overflow it.
    constexpr long long MAX_SECONDS = 24LL * 3600;
    return std::chrono::seconds(std::min(seconds, MAX_SECONDS));
}

namespace {

std::unique_ptr<Session> session_or_default(std::unique_ptr<Session> session) {
    return session ? std::move(session) : std::make_unique<Session>();
}

std::unique_ptr<DataService> data_service_for(Session& session, http::CallOptions api) {
    // Every device call's reply reads the server's clock.
    if (!api.server_clock)
        api.server_clock = std::make_shared<ServerClock>();
    return std::make_unique<DataService>(session, std::move(api));
}

// Tells the server this kiosk is no longer registered. Failures are logged and
// otherwise ignored: the kiosk forgets its registration either way.
void unregister_device(DataService& data_service) {
    try {
        const auto response = data_service.unregister();
        if (response.success()) {
            spdlog::info("Successfully unregistered!");
        } else {
            const Json& status = response.statusCode;
            spdlog::error("Failed to  unregister! {}",
                          status.is_string() ? status.get<std::string>() : to_json_text(status));
        }
    } catch (const std::exception& e) {
        spdlog::warn("Failed to  unregister!");
        spdlog::info("{}", e.what());
    }
}

}  // namespace

KioskController::KioskController(Runtime& runtime, KioskOptions options)
    : runtime_(runtime),
      own_session_(session_or_default(std::move(options.session))),
      own_data_service_(data_service_for(*own_session_, std::move(options.api))),
      session_(*own_session_),
      data_service_(*own_data_service_),
      heartbeat_options_(std::move(options.heartbeat)),
      offline_options_(std::move(options.offline)),
      enrol_file_(options.enrol_file.value_or(enrolment_file_path())),
      metrics_file_(std::move(options.metrics_file)),
      registration_desk_(runtime_, std::move(options.registration)) {}

KioskController::KioskController(Runtime& runtime, Session& session, DataService& data_service,
                                 KioskOptions options)
    : runtime_(runtime),
      session_(session),
      data_service_(data_service),
      heartbeat_options_(std::move(options.heartbeat)),
      offline_options_(std::move(options.offline)),
      enrol_file_(options.enrol_file.value_or(enrolment_file_path())),
      metrics_file_(std::move(options.metrics_file)),
      registration_desk_(runtime_, std::move(options.registration)) {}

KioskController::~KioskController() {
    if (!finish(std::chrono::minutes(1)))
        spdlog::error("Server calls still under way when the kiosk went");
}

bool KioskController::finish(std::chrono::milliseconds wait) {
    KESTRO_UI_THREAD_ONLY();
    if (finished_) {
        if (!calls_done_)
            calls_done_ = wait_for_calls(wait);
        return calls_done_;
    }
    finished_ = true;
    close();
    stop_attendance();
    calls_done_ = wait_for_calls(wait);
    complete_unregistering();
    write_plain_metrics(/*up=*/false);
    return calls_done_;
}

bool KioskController::wait_for_calls(std::chrono::milliseconds wait) {
    // The heartbeat and the attempts under way use the session and the data
    // service; they end within one server exchange and must end before those
    // go. Some may wait for the UI thread (a flag's observers): the wait
    // serves it meanwhile.
    if (own_session_)
        return runtime_.join_exit_threads(wait);
    // A borrowed session is its owner's to wait for; the heartbeat that
    // reports it is this kiosk's.
    if (!heartbeat_)
        return true;
    if (ui_->on_ui_thread())
        return ui_->serve_until([this] { return heartbeat_->finished(); }, wait);
    return heartbeat_->wait_finished(wait);
}

bool KioskController::registered() const {
    KESTRO_UI_THREAD_ONLY();
    return session_.registered();
}

std::optional<std::string> KioskController::server_url() const {
    KESTRO_UI_THREAD_ONLY();
    return session_.server_url();
}

std::shared_ptr<const DeviceView> KioskController::device_view() const {
    KESTRO_UI_THREAD_ONLY();
    return session_.device_view();
}

bool KioskController::closing() const {
    KESTRO_UI_THREAD_ONLY();
    return closing_;
}

bool KioskController::attending() const {
    KESTRO_UI_THREAD_ONLY();
    return attending_;
}

bool KioskController::unregistering() const {
    KESTRO_UI_THREAD_ONLY();
    return unregistering_;
}

ObservableBool& KioskController::network() {
    KESTRO_UI_THREAD_ONLY();
    return *network_;
}

ObservableBool& KioskController::server_connection() {
    KESTRO_UI_THREAD_ONLY();
    return *server_connection_;
}

std::optional<std::chrono::system_clock::time_point> KioskController::last_answer() const {
    KESTRO_UI_THREAD_ONLY();
    return last_answer_;
}

std::shared_ptr<OfflinePunches> KioskController::offline_punches() const {
    KESTRO_UI_THREAD_ONLY();
    return offline_;
}

bool KioskController::face_enabled() const {
    KESTRO_UI_THREAD_ONLY();
    return session_.get_peripheral_enabled("FACE");
}

bool KioskController::server_auto_capture() const {
    KESTRO_UI_THREAD_ONLY();
    return session_.get_device_settings("AUTO_CAPTURE") == "true";
}

void KioskController::camera_connected(bool available) {
    KESTRO_UI_THREAD_ONLY();
    session_.update_peripheral_connectivity_status("FACE", available);
    camera_available_ = available;
    metrics_changed();
}

std::size_t KioskController::punches_waiting() const {
    KESTRO_UI_THREAD_ONLY();
    return offline_ ? offline_->waiting() : 0;
}

PunchCounts KioskController::punch_counts() const {
    KESTRO_UI_THREAD_ONLY();
    return offline_ ? offline_->counts() : PunchCounts{};
}

void KioskController::close() {
    KESTRO_UI_THREAD_ONLY();
    closing_ = true;
    receiver_.dispose();
    registration_desk_.close();
}

void KioskController::start_attendance() {
    KESTRO_UI_THREAD_ONLY();
    stop_attendance();
    attending_ = true;
    attendance_ = std::make_unique<Receiver>();
    // Fresh flags: a heartbeat of an earlier screen, still ending its last
    // pass, sets only its own.
    network_ = std::make_shared<ObservableBool>(true, ui_);
    server_connection_ = std::make_shared<ObservableBool>(false, ui_);
    const Receiver::Token alive = attendance_->token();

    heartbeat_ = std::make_unique<Heartbeat>(
        runtime_, session_, data_service_, network_, server_connection_,
        [this, alive] {
            if (!*alive)
                return;
            news_.settings_changed.notify();
            metrics_changed();
        },
        heartbeat_options_);
    heartbeat_->start();

    // Punches kept while the server was out of reach go once it answers again.
    OfflinePunches::Listeners punch_listeners;
    punch_listeners.count_changed = [this, alive](const PunchCounts& counts) {
        runtime_.post_unless_disposed(alive, [this, counts] {
            news_.punches_changed.notify(counts);
            metrics_changed();
        });
    };
    // On the sender's thread: the person's photo for the activity list.
    punch_listeners.sent = [this, alive](const KeptPunch& punch, const EventReport& report) {
        if (!news_.punch_sent.has_listeners())
            return;
        std::shared_ptr<const Bytes> image;
        try {
            if (auto bytes = person_thumbnail(*report.eventlog->person, data_service_, session_))
                image = std::make_shared<const Bytes>(std::move(*bytes));
        } catch (const std::exception& e) {
            spdlog::info("No photo for the kept punch of {}: {}", punch.time, e.what());
        }
        runtime_.post_unless_disposed(alive, [this, report, image = std::move(image)] {
            news_.punch_sent.notify(report, image);
        });
    };
    offline_ = std::make_shared<OfflinePunches>(runtime_, session_, data_service_, offline_options_,
                                                std::move(punch_listeners));

    // Any device call the server answers shows it online at once.
    answer_watch_ = data_service_.answered().connect([this, alive] {
        // On the server's clock when the kiosk's is off: the fleet compares
        // it with its own.
        const auto& clock = data_service_.server_clock();
        const auto answered = clock ? clock->true_now() : offline_options_.clocks.wall();
        runtime_.post_unless_disposed(alive, [this, answered] {
            last_answer_ = answered;
            if (!server_connection_->get())
                server_connection_->set(true);
            news_.server_answered.notify();
            metrics_changed();
        });
    });
    if (const auto& clock = data_service_.server_clock()) {
        clock_watch_ = clock->read().connect([this, alive] {
            runtime_.post_unless_disposed(alive, [this] {
                news_.clock_read.notify();
                metrics_changed();
            });
        });
    }
    offline_->start();
    // The heartbeat sets the two flags itself: the metrics follow them.
    for (const auto& flag : {network_, server_connection_}) {
        flag_watches_.push_back(flag->observe([this, alive](bool) {
            if (*alive)
                metrics_changed();
        }));
    }
    metrics_beat();
}

void KioskController::stop_attendance() {
    KESTRO_UI_THREAD_ONLY();
    if (!attending_)
        return;
    // The screen goes (Re-Register, exit): the file says so at once.
    cancel_metrics();
    if (!metrics_file_.empty())
        write_metrics();
    attending_ = false;
    attendance_->dispose();
    answer_watch_.reset();
    clock_watch_.reset();
    flag_watches_.clear();
    heartbeat_->dispose();
    offline_->stop();
}

void KioskController::server_unreachable() {
    KESTRO_UI_THREAD_ONLY();
    if (server_connection_->get())
        server_connection_->set(false);
    metrics_changed();
}

void KioskController::attempt_ended(AttemptResult result, std::chrono::nanoseconds duration) {
    metrics_.count(result, duration);
    metrics_changed();
}

std::string KioskController::metrics_text() const {
    KESTRO_UI_THREAD_ONLY();
    const PunchCounts counts = punch_counts();
    MetricsState state{.up = true,
                       .registered = attending_,
                       .server_reachable = network_->get() && server_connection_->get(),
                       .last_answer = last_answer_,
                       .waiting = counts.waiting,
                       .unconfirmed = counts.unconfirmed,
                       .refused = counts.refused,
                       .camera_available = camera_available_ && face_enabled(),
                       .clock_offset = clock_offset(),
                       .clock_error = clock_error().value_or(std::chrono::milliseconds(0))};
    if (offline_) {
        if (const auto kept_at = offline_->oldest_kept_at()) {
            state.oldest_waiting_age =
                std::max(std::chrono::seconds(0), std::chrono::duration_cast<std::chrono::seconds>(
                                                      offline_options_.clocks.wall() - *kept_at));
        }
    }
    return metrics_.text(state, APP_VERSION);
}

void KioskController::write_plain_metrics(bool up) {
    KESTRO_UI_THREAD_ONLY();
    if (metrics_file_.empty())
        return;
    MetricsState state;
    state.up = up;
    state.registered = registered();
    write_metrics_file(metrics_file_, KioskMetrics().text(state, APP_VERSION));
}

void KioskController::metrics_changed() {
    if (metrics_file_.empty() || !attending_ || metrics_write_.active())
        return;
    // Never more than once a second.
    using std::chrono::milliseconds;
    milliseconds wait{0};
    if (metrics_written_) {
        const auto since = std::chrono::duration_cast<milliseconds>(ui_->now() - *metrics_written_);
        wait = std::max(milliseconds(0), milliseconds(1000) - since);
    }
    metrics_write_.start(wait);
}

void KioskController::write_metrics() {
    metrics_written_ = ui_->now();
    write_metrics_file(metrics_file_, metrics_text());
}

void KioskController::metrics_beat() {
    metrics_changed();
    if (!metrics_file_.empty())
        metrics_beat_.start();
}

void KioskController::cancel_metrics() {
    metrics_write_.stop();
    metrics_beat_.stop();
}

std::optional<ClockReading> KioskController::latest_clock_reading() const {
    const auto& clock = data_service_.server_clock();
    return clock ? clock->latest_of_this_boot() : std::nullopt;
}

std::optional<std::chrono::milliseconds> KioskController::clock_offset() const {
    KESTRO_UI_THREAD_ONLY();
    const auto reading = latest_clock_reading();
    return reading ? std::optional(reading->offset) : std::nullopt;
}

std::optional<std::chrono::milliseconds> KioskController::clock_error() const {
    KESTRO_UI_THREAD_ONLY();
    const auto reading = latest_clock_reading();
    return reading ? std::optional(reading->error) : std::nullopt;
}

std::optional<std::chrono::milliseconds> KioskController::shown_clock_offset() const {
    KESTRO_UI_THREAD_ONLY();
    const auto& clock = data_service_.server_clock();
    return clock ? clock->shown_offset() : std::nullopt;
}

bool KioskController::shows_activity_list() const {
    KESTRO_UI_THREAD_ONLY();
    const auto setting = session_.get_device_settings("HIDE_USERLIST");
    // Any non-empty text shows the list, whatever it says.
    return setting && !setting->empty();
}

std::chrono::milliseconds KioskController::card_timeout() const {
    KESTRO_UI_THREAD_ONLY();
    return result_card_timeout(session_.get_device_settings("RESULT_DIALOG_TIMEOUT"));
}

bool KioskController::store_registration(const DeviceView& device_view, bool standalone,
                                         const std::string& url,
                                         std::function<void(bool stored)> done) {
    KESTRO_UI_THREAD_ONLY();
    if (closing_ || storing_)
        return false;
    storing_ = true;
    runtime_.run_then_on_ui(
        "store", receiver_.token(),
        [&session = session_, device_view, standalone, url] {
            return session.update_session(device_view, standalone, url, /*registered=*/true);
        },
        [this, done = std::move(done)](bool stored) {
            storing_ = false;
            data_service_.reset();
            if (enrolling_) {
                enrolling_ = false;
                // The single-use token goes only once the registration it bought is kept.
                if (stored) {
                    remove_enrolment_file();
                } else {
                    spdlog::error(
                        "The registration could not be stored; the enrolment file {} stays",
                        enrol_file_);
                }
            }
            if (done)
                done(stored);
        });
    return true;
}

bool KioskController::unregister(std::function<void()> done) {
    KESTRO_UI_THREAD_ONLY();
    if (closing_ || unregistering_)
        return false;
    unregistering_ = true;
    // The heartbeat stops before the session it reports is cleared.
    if (heartbeat_)
        heartbeat_->dispose();
    // The rest runs off the UI thread: the server call, and forgetting the
    // credentials, which may wait for the keyring.
    runtime_.run_then_on_ui(
        "unregister", receiver_.token(),
        [&data_service = data_service_, &session = session_, offline = offline_] {
            // No kept punch goes out under a registration being given up.
            if (offline)
                offline->stop();
            unregister_device(data_service);
            // Forgetting the credentials forgets the punches' key with them.
            session.update_session(std::nullopt, /*standalone=*/true, std::nullopt,
                                   /*registered=*/false);
            if (offline)
                offline->discard();
        },
        [this, done = std::move(done)] {
            unregistering_ = false;
            if (done)
                done();
        });
    return true;
}

void KioskController::complete_unregistering() {
    KESTRO_UI_THREAD_ONLY();
    if (!unregistering_)
        return;
    unregistering_ = false;
    spdlog::warn("Unregistering cut short by the exit; the registration is forgotten all the same");
    session_.update_session(std::nullopt, /*standalone=*/true, std::nullopt,
                            /*registered=*/false);
    OfflinePunches::delete_files(session_.data_directory());
}

std::optional<RegistrationCode> KioskController::take_enrolment_code() {
    KESTRO_UI_THREAD_ONLY();
    // Once per run, for the first registration screen of an unregistered kiosk.
    if (enrolment_tried_ || closing_)
        return std::nullopt;
    enrolment_tried_ = true;
    auto code = read_enrolment_file(enrol_file_);
    // The file goes once the server has refused its token, or once the
    // registration it bought is stored: a single-use token must not linger on
    // disk, nor be lost. On a connection failure it stays for the next start.
    // Only the enrolment's own attempt decides: a token the operator types
    // afterwards is not the file's.
    enrolling_ = code.has_value();
    return code;
}

void KioskController::registration_failed(RegistrationError error) {
    KESTRO_UI_THREAD_ONLY();
    if (!enrolling_)
        return;
    enrolling_ = false;
    if (enrolment_file_spent(error)) {
        remove_enrolment_file();
    } else {
        spdlog::warn("Enrolment did not reach the server; the file stays for the next start");
    }
}

void KioskController::remove_enrolment_file() {
    std::error_code ec;
    std::filesystem::remove(enrol_file_, ec);
    if (ec) {
        spdlog::error("Cannot remove the enrolment file {}: {}", enrol_file_, ec.message());
    } else {
        spdlog::info("Enrolment file {} removed", enrol_file_);
    }
}

}  // namespace kestro
