// Punches kept while the server is out of reach.
//
// 1. CPU per punch sealed (kept) and opened (read back oldest first), for a
//    1280x720 capture JPEG, next to the same file written and read without
//    the seal (the atomic write and a plain read) in the same run.
// 2. Time to drain 500 kept punches to the loopback HTTPS server (the
//    sender's thread, one at a time, oldest first), next to 500 live face
//    events sent back to back on the same connection: the floor. The server
//    counts the face events it actually received.
//
//   bench_offline_punches
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/api/api.h"
#include "core/attendance/face_capture.h"
#include "core/punches/punch_outbox.h"
#include "core/punches/punch_sender.h"
#include "core/threading/runtime.h"
#include "core/util/file_util.h"
#include "core/util/time_util.h"
#include "portrait.h"
#include "server_fixture.h"

using namespace kestro;
using namespace std::chrono_literals;

namespace {

constexpr int SEAL_RUNS = 200;
constexpr int DRAIN = 500;
constexpr const char* EVENT_PATH = "/api/device/v5/registerevent";
constexpr const char* CHECKIN = test::CHECKIN_EVENT;

// CPU time of the whole process, all threads together; time spent waiting for the disk does not
// count. 2 s and 500,000,000 ns give 2500.0.
double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double wall_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
        .count();
}

// Adding i to the capture second spaces the punches of one loop at least a second apart, although
// many are made within the same second: at second 1000, i = 0, 1, 2 give 1000, 1001, 1002. Their
// order of age is then the order they were kept in.
KeptPunch punch_of(const Bytes& jpeg, int i) {
    KeptPunch p;
    p.jpeg = jpeg;
    p.time = local_time_text(std::chrono::system_clock::now());
    p.timezone = standard_utc_offset_seconds();
    p.device_code = "D1";
    p.captured_at = std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count() +
                    i;
    return p;
}

std::size_t events_received(const test::HttpsServer& server) {
    std::size_t n = 0;
    for (const auto& r : server.requests())
        n += r.path == EVENT_PATH;
    return n;
}

}  // namespace

int main() {
    const Bytes jpeg = encode_capture_jpeg(test::portrait_frame(), true);
    std::printf("capture JPEG: %zu bytes (1280x720, q%d)\n", jpeg.size(), CAPTURE_JPEG_QUALITY);

    // 1. Seal and open, against the plain file.
    {
        test::TempDir dir;
        PunchOutbox outbox({.folder = dir.path() / "outbox",
                            .key = PunchOutbox::new_key(),
                            .max_count = 1000,
                            .max_age = 24h,
                            .clocks = {},
                            .clock = {},
                            .answered_up_to = 0,
                            .keep_answered_up_to = {}});
        double seal = 0;
        double open = 0;
        for (int i = 0; i < SEAL_RUNS; ++i) {
            // Making the punch, with its copy of the JPEG, falls inside the timed span.
            double t = cpu_ms();
            if (!outbox.keep(punch_of(jpeg, i)))
                return 1;
            seal += cpu_ms() - t;
            t = cpu_ms();
            // One punch is in the box at a time, so the oldest is the one just kept. The bytes are
            // compared after the clock is read, and the removal is untimed too.
            const auto back = outbox.oldest();
            open += cpu_ms() - t;
            if (!back || back->jpeg != jpeg)
                return 1;
            outbox.remove(back->id);
        }
        const std::string plain(jpeg.begin(), jpeg.end());
        const auto path = dir.path() / "plain.jpg";
        double write = 0;
        double read = 0;
        for (int i = 0; i < SEAL_RUNS; ++i) {
            double t = cpu_ms();
            // The same path is written each round, so after the first the file is replaced rather
            // than created.
            if (write_file_atomically(path, plain) != 0)
                return 1;
            write += cpu_ms() - t;
            t = cpu_ms();
            // Opening the file and copying it byte by byte through the stream buffer both count as
            // the plain read.
            std::ifstream in(path, std::ios::binary);
            const std::string got((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
            read += cpu_ms() - t;
            if (got.size() != plain.size())
                return 1;
        }
        std::printf(
            "CPU per punch, mean of %d: sealed and kept %.3f ms (plain atomic write %.3f "
            "ms); opened %.3f ms (plain read %.3f ms)\n",
            SEAL_RUNS, seal / SEAL_RUNS, write / SEAL_RUNS, open / SEAL_RUNS, read / SEAL_RUNS);
    }

    // 2. Draining 500 kept punches, against 500 live face events.
    test::ServerFixture fixture;
    fixture.register_session();
    // Any path but the token's gets the check-in reply, so live and drained events are answered
    // alike.
    fixture.server.set_handler([](const test::RecordedRequest& r) {
        if (r.path == "/oauth/token")
            return test::Reply::json(200, test::TOKEN_REPLY);
        return test::Reply::json(200, CHECKIN);
    });
    DataService service(fixture.session, fixture.options);
    // Fetches the token ahead of the clock; the requests so far are then dropped, so that the
    // count starts at zero.
    service.get_token();
    fixture.server.clear_requests();

    const auto live_start = std::chrono::steady_clock::now();
    for (int i = 0; i < DRAIN; ++i) {
        // Each event waits for its answer before the next goes out, and a single failure ends the
        // program, so the reference time covers 500 successes.
        if (!service.register_event(jpeg, "FACE").success())
            return 1;
    }
    const double live = wall_ms(live_start);
    const std::size_t live_received = events_received(fixture.server);
    // The live count was taken just above; clearing keeps those events out of the drained count.
    fixture.server.clear_requests();

    auto outbox =
        std::make_shared<PunchOutbox>(PunchOutbox::Options{.folder = fixture.dir.path() / "outbox",
                                                           .key = PunchOutbox::new_key(),
                                                           .max_count = 1000,
                                                           .max_age = 24h,
                                                           .clocks = {},
                                                           .clock = {},
                                                           .answered_up_to = 0,
                                                           .keep_answered_up_to = {}});
    // Filled before the drain clock starts, so sealing is not part of the drain time.
    for (int i = 0; i < DRAIN; ++i) {
        if (!outbox->keep(punch_of(jpeg, i)))
            return 1;
    }
    // Declared outside the sender's block, since the sender's callback counts into it by
    // reference.
    std::atomic<int> answered{0};
    // The clock starts ahead of the runtime and the sender, so their start-up is part of the drain
    // time, and so is the sender's destruction at the end of the block.
    const auto drain_start = std::chrono::steady_clock::now();
    Runtime runtime;
    {
        PunchSender sender(
            runtime, outbox,
            [&service](const KeptPunch& p, const std::function<bool()>& written) {
                return service.register_event_at(p.jpeg, "FACE", p.time, p.timezone, written);
            },
            [&answered](const KeptPunch&, const PunchSender::Reply&) { ++answered; },
            PunchSender::Options{});
        // Looks about once a millisecond and gives up after 600,000 ms, ten minutes; punches still
        // unanswered then show in the exit code.
        while (answered < DRAIN && wall_ms(drain_start) < 600000)
            std::this_thread::sleep_for(1ms);
    }
    const double drain = wall_ms(drain_start);
    runtime.join_exit_threads(10s);
    std::printf(
        "drain %d kept punches: %.0f ms (%.2f ms each), %zu face events received, %zu "
        "left; live reference: %d face events %.0f ms (%.2f ms each), %zu received\n",
        DRAIN, drain, drain / DRAIN, events_received(fixture.server), outbox->count(), DRAIN, live,
        live / DRAIN, live_received);
    // Success needs all 500 answered and an empty box; the received counts are only printed.
    return answered == DRAIN && outbox->count() == 0 ? 0 : 1;
}
