/*
 * Checks the Prometheus text that KioskMetrics builds from the attempts counted in it and the
 * MetricsState passed to it, and how write_metrics_file puts such text on disk. The first test
 * counts four attempts, compares the text line by line, then writes the same text to a file and,
 * where promtool is installed, feeds it that file. The second makes the write fail twice and
 * compares the whole log.
 */
#include "core/attendance/kiosk_metrics.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "log_capture.h"
#include "temp_dir.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A file that cannot be opened comes back as empty text, so the comparison fails instead of
// throwing.
std::string file_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Matches whole lines only: "kestro_punches_waiting 1" is not found in "kestro_punches_waiting
// 12". The newline put in front lets the first line match; the last line must end in one itself.
bool has_line(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// What a fleet reads: the state, the counts by outcome, the durations as a
// cumulative histogram, the clock; nothing personal; and a file that
// promtool accepts, written whole with the exporter's group able to read it.
TEST(KioskMetrics, ExpositionOfStateCountsAndDurations) {
    KioskMetrics metrics;
    // Each bucket counts all attempts up to its limit: 180 ms is in from 0.25, 300 ms from 0.5 and
    // 900 ms from 1. The 40 s one is beyond 30 and appears only in +Inf. The sum is 0.18 + 0.9 +
    // 40 + 0.3 = 41.38.
    metrics.count(AttemptResult::recorded, 180ms);
    metrics.count(AttemptResult::recorded, 900ms);
    metrics.count(AttemptResult::kept, 40s);
    metrics.count(AttemptResult::not_recognised, 300ms);
    MetricsState state;
    state.registered = true;
    state.server_reachable = false;
    state.last_answer = std::chrono::system_clock::time_point(1'800'000'000'250ms);
    state.waiting = 1;
    state.oldest_waiting_age = 95s;
    state.camera_available = true;
    // The sign turns round on the way out: -3600.5 s here is printed as 3600.5, so a kiosk that is
    // ahead reads positive.
    state.clock_offset = -3'600'500ms;  // the kiosk an hour ahead
    state.clock_error = 550ms;
    const std::string text = metrics.text(state, "6.3.0.710");
    for (const char* line : {
             "kestro_up 1",
             "kestro_registered 1",
             "kestro_server_reachable 0",
             "kestro_last_successful_call_timestamp_seconds 1800000000.25",
             "kestro_punches_waiting 1",
             "kestro_oldest_punch_age_seconds 95",
             "kestro_camera_available 1",
             "kestro_face_events_total{outcome=\"recorded\"} 2",
             "kestro_face_events_total{outcome=\"refused\"} 0",
             "kestro_face_events_total{outcome=\"not_recognised\"} 1",
             "kestro_face_events_total{outcome=\"kept\"} 1",
             "kestro_face_events_total{outcome=\"may_have_been_recorded\"} 0",
             "kestro_face_events_total{outcome=\"failed\"} 0",
             "kestro_attempt_duration_seconds_bucket{le=\"0.1\"} 0",
             "kestro_attempt_duration_seconds_bucket{le=\"0.25\"} 1",
             "kestro_attempt_duration_seconds_bucket{le=\"0.5\"} 2",
             "kestro_attempt_duration_seconds_bucket{le=\"1\"} 3",
             "kestro_attempt_duration_seconds_bucket{le=\"30\"} 3",
             "kestro_attempt_duration_seconds_bucket{le=\"+Inf\"} 4",
             "kestro_attempt_duration_seconds_sum 41.38",
             "kestro_attempt_duration_seconds_count 4",
             "kestro_clock_offset_seconds 3600.5",
             "kestro_clock_offset_error_seconds 0.55",
             "kestro_build_info{version=\"6.3.0.710\"} 1",
         }) {
        EXPECT_TRUE(has_line(text, line)) << line << "\n" << text;
    }

    // Without a reading, no clock lines; when the program ends, up is 0.
    state.up = false;
    state.clock_offset.reset();
    // The age stays at 95 s in the state, so the 0 expected below comes from nothing waiting.
    state.waiting = 0;
    const std::string ended = KioskMetrics().text(state, "1");
    EXPECT_TRUE(has_line(ended, "kestro_up 0"));
    EXPECT_TRUE(has_line(ended, "kestro_oldest_punch_age_seconds 0"));
    // This prefix also begins kestro_clock_offset_error_seconds, so the error line must go too,
    // although clock_error is still set.
    EXPECT_EQ(ended.find("kestro_clock_offset"), std::string::npos);

    test::TempDir dir;
    const fs::path path = dir.path() / "kestro.prom";
    ASSERT_TRUE(write_metrics_file(path, text));
    EXPECT_EQ(file_text(path), text);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits; 0640 is read and write for the owner, read for the group,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // One entry means that no temporary file is left beside the finished one.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    // promtool, which Prometheus's own checks use, finds nothing to say.
    if (std::system("command -v promtool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "promtool is not installed (scripts/install-deps installs it)";
    const std::string command = "promtool check metrics < '" + path.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string said;
    char buffer[256];
    // Read to the end before pclose, so promtool can write all it has to say and exit by itself.
    while (fgets(buffer, sizeof buffer, pipe) != nullptr)
        said += buffer;
    EXPECT_EQ(pclose(pipe), 0) << said;
    EXPECT_EQ(said, "") << said;
}

TEST(KioskMetrics, AFileThatCannotBeWrittenIsReportedOnce) {
    test::TempDir dir;
    const fs::path path = dir.path() / "missing" / "kestro.prom";
    test::LogCapture log;
    EXPECT_FALSE(write_metrics_file(path, "kestro_up 1\n"));
    EXPECT_FALSE(write_metrics_file(path, "kestro_up 1\n"));
    EXPECT_FALSE(fs::exists(path));
    // Comparing the whole list, not searching it, is what shows that the second failure added no
    // line.
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"error Cannot write the metrics file " + path.string() +
                                       " (KESTRO_METRICS_FILE): No such file or directory"});
}

}  // namespace
}  // namespace kestro
