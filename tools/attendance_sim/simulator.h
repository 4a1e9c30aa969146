#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/attendance_sim/sim_records.h"

namespace sim {

// The attendance server's side of the kiosk's calls: tokens, registration,
// heartbeat, face events, thumbnails and unregistering, checked as the server
// checks them; and the control endpoints (/_sim/...) that tests steer it with.
class Simulator {
  public:
    // Registered devices are kept in devices_file (when given), so a kiosk
    // registered with an earlier run of the simulator stays registered;
    // issued tokens in tokens_file (when given), else a restart forgets them.
    // Each face event recorded is a line of events_file (when given).
    struct Files {
        std::string devices;
        std::string tokens;
        std::string events;
    };
    Simulator(std::string token, Json settings, std::string assign, Files files = {});

    Reply handle(const RecordedRequest& request);
    // Answers as a compromised server would (see hostile.h).
    void make_hostile() { hostile_ = true; }

  private:
    // A device's call once its bearer token is known: method, and the path
    // exactly, as a prefix or anywhere within it.
    enum class Match { exact, prefix, within };
    struct Route {
        const char* method;
        const char* path;
        Match match;
        Reply (Simulator::*answer)(const std::string& user, const RecordedRequest& r);
    };
    static const Route DEVICE_ROUTES[];

    Reply token(const RecordedRequest& r);
    Json settings_list() const;
    Json assigned_view(Json device) const;
    Reply register_device(const RecordedRequest& r);
    Reply heartbeat(const std::string& user, const RecordedRequest& r);
    Reply face_event(const std::string& user, const RecordedRequest& r);
    Reply unregister(const std::string& user, const RecordedRequest& r);
    Reply thumbnail(const std::string& user, const RecordedRequest& r);
    Reply id_data(const std::string& user, const RecordedRequest& r);
    // The face event's answer in the hostile mode: a card of hostile texts,
    // a refusal whose code forges a log line, an unknown event type, an
    // extraction failure; in turn.
    Reply hostile_face_event(const Json& body);
    // GET /_sim/requests, /_sim/events; POST /_sim/clear, /_sim/settings,
    // /_sim/block, /_sim/mode, /_sim/verdicts, /_sim/fault, /_sim/forget-tokens.
    Reply control(const RecordedRequest& r);
    void load_devices();
    void save_devices() const;
    void load_tokens();
    void save_tokens() const;
    void record_event(const Json& body, int event_id);

    // What the field does to the next requests to a path: refuse (HTTP
    // status), hold (answer late), drop (close the connection unanswered,
    // nothing done), lose (do it, then close the connection unanswered),
    // exit (do it, answer, then the whole server goes away).
    struct Fault {
        std::string path;  // "*": any
        std::string action;
        int status = 500;
        std::chrono::milliseconds hold{};
        int count = 1;
        int retry_after = 0;  // seconds, on a refusal; 0: none
    };
    std::optional<Fault> take_fault(const std::string& path);
    Reply answer(const RecordedRequest& r);

    struct DeviceEntry {
        std::string password_digest;
        Json device;
    };

    std::mutex mutex_;
    std::string registration_token_;
    Json settings_;
    std::string assign_;
    std::map<std::string, std::pair<std::string, std::string>> tokens_;  // token -> (kind, user)
    Files files_;
    std::vector<Fault> faults_;
    std::vector<Json> events_;
    std::map<std::string, DeviceEntry> devices_;
    std::vector<std::string> verdicts_;
    std::size_t next_verdict_ = 0;
    int event_id_ = 5000;
    bool blocked_ = false;
    std::string mode_ = "normal";
    std::chrono::milliseconds delay_{};  // in the "slow" mode
    std::vector<RecordedRequest> log_;
    bool hostile_ = false;
    int heartbeats_ = 0;
    std::size_t hostile_events_ = 0;
    std::size_t hostile_thumbnails_ = 0;
};

}  // namespace sim
