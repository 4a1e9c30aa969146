/*
 * Lets a test read and steer the simulator's state through paths under /_sim, with the mutex held
 * for the whole call. The two listing paths return before the body is parsed. The others change a
 * member and fall through to the shared ok reply, while a known path whose body has the wrong
 * shape ends in the same 404 as an unknown one.
 */
#include "tools/attendance_sim/simulator.h"

namespace sim {

Reply Simulator::control(const RecordedRequest& r) {
    std::lock_guard lock(mutex_);
    if (r.path == "/_sim/requests") {
        Json list = Json::array();
        for (const auto& q : log_) {
            Json headers = Json::array();
            for (const auto& [k, v] : q.headers)
                headers.push_back(Json::array({k, v}));
            list.push_back(Json{{"method", q.method},
                                {"path", q.path},
                                {"query", q.query},
                                {"headers", headers},
                                {"body", q.body}});
        }
        return Reply::json(200, kestro::to_json_text(list));
    }
    if (r.path == "/_sim/events")
        return Reply::json(200, kestro::to_json_text(Json(events_)));
    Json body;
    try {
        // An empty body becomes null, which is enough for clear and forget-tokens but fails the
        // object and array checks of the other paths.
        body = r.body.empty() ? Json() : kestro::parse_json(r.body);
    } catch (const kestro::ParseError&) {
        return Reply::json(400, "{}");
    }
    if (r.path == "/_sim/clear") {
        log_.clear();
    } else if (r.path == "/_sim/settings" && body.is_object()) {
        // Replaces the whole set, so keys absent from the body are gone afterwards.
        settings_ = body;
    } else if (r.path == "/_sim/block" && body.is_object()) {
        blocked_ = body.value("blocked", false);
    } else if (r.path == "/_sim/mode" && body.is_object()) {
        // Absent fields fall back, so {} restores normal mode without delay.
        mode_ = body.value("mode", "normal");
        delay_ = std::chrono::milliseconds(body.value("delay_ms", 0));
    } else if (r.path == "/_sim/fault" && body.is_object() && body.contains("action")) {
        Fault fault;
        fault.path = body.value("path", "*");
        fault.action = body.value("action", "");
        fault.status = body.value("status", 500);
        fault.hold = std::chrono::milliseconds(body.value("hold_ms", 0));
        fault.count = body.value("count", 1);
        fault.retry_after = body.value("retry_after", 0);
        // Only an absent status becomes 502; an explicit 500 stays 500.
        if (fault.action == "proxy" && !body.contains("status"))
            fault.status = 502;
        // Checked before the push, so a rejected action leaves the queued faults as they were.
        if (fault.action != "refuse" && fault.action != "hold" && fault.action != "drop" &&
            fault.action != "lose" && fault.action != "exit" && fault.action != "proxy")
            return Reply::json(400, R"({"error": "unknown action"})");
        faults_.push_back(fault);
    } else if (r.path == "/_sim/forget-tokens") {
        tokens_.clear();
        save_tokens();
    } else if (r.path == "/_sim/verdicts" && body.is_array() && !body.empty()) {
        verdicts_.clear();
        for (const auto& v : body)
            verdicts_.push_back(v.get<std::string>());
        // The old index could lie past the end of a shorter new list.
        next_verdict_ = 0;
    } else {
        return Reply::json(404, "{}");
    }
    return Reply::json(200, R"({"ok": true})");
}

}  // namespace sim
