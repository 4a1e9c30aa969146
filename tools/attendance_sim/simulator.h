#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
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
    // registered with an earlier run of the simulator stays registered.
    Simulator(std::string token, Json settings, std::string assign, std::string devices_file = {});

    Reply handle(const RecordedRequest& request);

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
    // GET /_sim/requests, POST /_sim/clear, /_sim/settings, /_sim/block,
    // /_sim/mode, /_sim/verdicts.
    Reply control(const RecordedRequest& r);
    void load_devices();
    void save_devices() const;

    struct DeviceEntry {
        std::string password_digest;
        Json device;
    };

    std::mutex mutex_;
    std::string registration_token_;
    Json settings_;
    std::string assign_;
    std::map<std::string, std::pair<std::string, std::string>> tokens_;  // token -> (kind, user)
    std::string devices_file_;
    std::map<std::string, DeviceEntry> devices_;
    std::vector<std::string> verdicts_;
    std::size_t next_verdict_ = 0;
    int event_id_ = 5000;
    bool blocked_ = false;
    std::string mode_ = "normal";
    std::chrono::milliseconds delay_{};  // in the "slow" mode
    std::vector<RecordedRequest> log_;
};

}  // namespace sim
