/*
 * Counts finished face events and how long they took, then renders those counts with a
 * caller-supplied state snapshot as one page of Prometheus text. The counters grow only through
 * count(), while text() reads them without resetting anything, so pages can be rendered as often
 * as wanted. The class takes no lock, so the two must not run at the same time.
 * write_metrics_file() works apart from the class: it puts a finished page on disk and remembers,
 * behind its own mutex, which errors it has already logged.
 */
#include "core/attendance/kiosk_metrics.h"

#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "core/util/file_util.h"

namespace kestro {

namespace {

// The enum value is the array index, so AttemptResult must stay numbered from 0 without gaps.
// ALL_ATTEMPT_RESULTS sizes the array: with one entry too few, at() would throw for the highest
// value.
std::size_t index_of(AttemptResult result) {
    return static_cast<std::size_t>(result);
}

// A number as Prometheus reads it: whole numbers without a fraction, others
// to the microsecond, never in exponent form.
std::string number(double value) {
    char text[64];
    // Below 1e15 a double still holds whole numbers exactly, so printing without decimals loses
    // nothing: 30.0 becomes "30".
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", value);
        return text;
    }
    std::snprintf(text, sizeof text, "%.6f", value);
    std::string out = text;
    // 0.25 is first written as "0.250000" and ends as "0.25". The decimal point stops the loop, so
    // zeros before it are not touched.
    while (out.back() == '0')
        out.pop_back();
    return out;
}

// The format wants these two lines once per metric, ahead of its samples, so text() calls this
// before the first sample of each.
void metric(std::string& out, const char* name, const char* type, const char* help) {
    out.append("# HELP ").append(name).append(" ").append(help).append("\n");
    out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

// The name may already carry labels in braces; escaping their values is the caller's job.
void sample(std::string& out, const std::string& name, double value) {
    out.append(name).append(" ").append(number(value)).append("\n");
}

// A label value with the exposition format's escapes.
std::string label_value(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            // A raw line break would end the sample line midway, so it becomes a backslash and the
            // letter n.
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

// The floating-point result keeps fractions: 1500 ms gives 1.5.
double seconds(std::chrono::nanoseconds d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace

void KioskMetrics::count(AttemptResult result, std::chrono::nanoseconds duration) {
    ++results_.at(index_of(result));
    const double s = seconds(duration);
    // A duration goes only into the first bucket whose bound is not below it: 0.6 s counts under
    // 0.75, exactly 0.5 s under 0.5. One above 30 s fits no bucket and shows only in durations_
    // and the sum.
    for (std::size_t i = 0; i < DURATION_BUCKETS.size(); ++i) {
        if (s <= DURATION_BUCKETS.at(i)) {
            ++buckets_.at(i);
            break;
        }
    }
    ++durations_;
    duration_sum_ += s;
}

std::uint64_t KioskMetrics::count_of(AttemptResult result) const {
    return results_.at(index_of(result));
}

std::string KioskMetrics::text(const MetricsState& state, const std::string& version) const {
    std::string out;
    metric(out, "kestro_up", "gauge", "1 while the kiosk program runs; 0 once it has ended.");
    sample(out, "kestro_up", state.up ? 1 : 0);
    metric(out, "kestro_registered", "gauge", "1 when the kiosk is registered with a server.");
    sample(out, "kestro_registered", state.registered ? 1 : 0);
    metric(out, "kestro_server_reachable", "gauge",
           "1 when the server answered the kiosk's last call.");
    sample(out, "kestro_server_reachable", state.server_reachable ? 1 : 0);
    metric(out, "kestro_last_successful_call_timestamp_seconds", "gauge",
           "When the server last answered a call, in seconds since the epoch; 0 before the "
           "first answer.");
    sample(out, "kestro_last_successful_call_timestamp_seconds",
           state.last_answer ? seconds(state.last_answer->time_since_epoch()) : 0);
    metric(out, "kestro_punches_waiting", "gauge", "Punches kept until the server is back.");
    sample(out, "kestro_punches_waiting", static_cast<double>(state.waiting));
    metric(out, "kestro_punches_unconfirmed", "gauge",
           "Punches that may have been recorded, set aside for the operator.");
    sample(out, "kestro_punches_unconfirmed", static_cast<double>(state.unconfirmed));
    metric(out, "kestro_kept_punches_refused_total", "counter",
           "Kept punches the server refused after the person was told they were saved.");
    sample(out, "kestro_kept_punches_refused_total", static_cast<double>(state.refused));
    metric(out, "kestro_oldest_punch_age_seconds", "gauge",
           "Age of the oldest punch waiting; 0 when none waits.");
    // The age counts only while punches wait, so a leftover age in the state is not shown.
    sample(out, "kestro_oldest_punch_age_seconds",
           state.waiting > 0 ? static_cast<double>(state.oldest_waiting_age.count()) : 0);
    metric(out, "kestro_camera_available", "gauge", "1 while the camera delivers pictures.");
    sample(out, "kestro_camera_available", state.camera_available ? 1 : 0);

    metric(out, "kestro_face_events_total", "counter", "Face events since the start, by outcome.");
    // Outcomes that have not happened yet are written too, as 0, so their series exist from the
    // first page on.
    for (const AttemptResult result : ALL_ATTEMPT_RESULTS) {
        sample(out,
               std::string("kestro_face_events_total{outcome=\"") + result_name(result) + "\"}",
               static_cast<double>(count_of(result)));
    }
    metric(out, "kestro_attempt_duration_seconds", "histogram",
           "From the press or the touchless trigger to the verdict shown.");
    // Prometheus expects a bucket to include the smaller ones, so the sum is built here: stored
    // counts 2, 1, 0 are written as 2, 3, 3.
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < DURATION_BUCKETS.size(); ++i) {
        cumulative += buckets_.at(i);
        sample(
            out,
            "kestro_attempt_duration_seconds_bucket{le=\"" + number(DURATION_BUCKETS.at(i)) + "\"}",
            static_cast<double>(cumulative));
    }
    // The total stands for the open-ended bucket, which brings in the attempts longer than the
    // last bound.
    sample(out, "kestro_attempt_duration_seconds_bucket{le=\"+Inf\"}",
           static_cast<double>(durations_));
    sample(out, "kestro_attempt_duration_seconds_sum", duration_sum_);
    sample(out, "kestro_attempt_duration_seconds_count", static_cast<double>(durations_));

    // Without a reading both metrics are left out, since a 0 would look like a clock that agrees
    // exactly.
    if (state.clock_offset) {
        metric(out, "kestro_clock_offset_seconds", "gauge",
               "The kiosk's clock minus the server's, from the replies' Date headers.");
        sample(out, "kestro_clock_offset_seconds", -seconds(*state.clock_offset));
        metric(out, "kestro_clock_offset_error_seconds", "gauge",
               "The clock offset's error bound (plus or minus).");
        sample(out, "kestro_clock_offset_error_seconds", seconds(state.clock_error));
    }
    metric(out, "kestro_build_info", "gauge", "The kiosk's version, as a label; always 1.");
    sample(out, "kestro_build_info{version=\"" + label_value(version) + "\"}", 1);
    return out;
}

bool write_metrics_file(const std::filesystem::path& path, const std::string& text) {
    const int error = write_file_atomically(path, text, S_IRUSR | S_IWUSR | S_IRGRP, false);
    if (error == 0)
        return true;
    // Once per kind of failure: the file is written every few seconds.
    static std::mutex mutex;
    // Shared by all calls and paths and not cleared by a later success: a full disk is logged once
    // per run, and a permission error after it gets its own line.
    static std::set<int> reported;
    std::lock_guard lock(mutex);
    if (reported.insert(error).second) {
        spdlog::error("Cannot write the metrics file {} (KESTRO_METRICS_FILE): {}", path.string(),
                      std::strerror(error));
    }
    return false;
}

}  // namespace kestro
