// Click -> request received by the loopback HTTPS server, and click -> result
// card painted, on the real attendance screen (Qt offscreen, a camera stand-in
// with a 1280x720 portrait), median of 20 captures each: captures of a person
// already seen (photo cached) and first captures of a person (the photo is
// fetched). Next to it, the floor measured from its parts in the same run:
// the JPEG encoding, one face-event exchange on a kept-alive connection, the
// thumbnail exchange, and painting a card.
//
//   QT_QPA_PLATFORM=offscreen bench_click_to_card
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/attendance/face_capture.h"
#include "core/kiosk/kiosk_controller.h"
#include "core/threading/runtime.h"
#include "fake_frame_source.h"
#include "portrait.h"
#include "qt_wait.h"
#include "server_fixture.h"
#include "ui/panels/camera_view.h"
#include "ui/panels/main_panel.h"
#include "ui/panels/result_view.h"
#include "ui/qt_dispatcher.h"
#include "ui/widgets/preview_view.h"

using namespace kestro;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int RUNS = 20;
constexpr const char* EVENT_PATH = "/api/device/v5/registerevent";

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Sorts its own copy, so the caller's samples stay in run order. With an even count it takes the
// upper of the two middle values: 20 samples give index 10, the eleventh smallest. No samples at
// all give -1.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// The person's id is spliced in as plain text, so it must need no JSON escaping; "P7" is fine.
std::string event_reply(const std::string& person) {
    return R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": {"eventLog": {"eventType": "CHECKIN", )"
           R"("eventTime": "2024-03-05 07:00:00", "eventTimeZone": 0, "eventId": 1, "person": {"systemId": ")" +
           person +
           R"(", "firstName": "Ann", "lastName": "Lee", "employeeCode": "E7", "modifiedAt": "2024-01-01 00:00:00"}}}})";
}

std::string thumbnail_reply() {
    QImage image(160, 160, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    image.save(&buffer, "JPG", 90);
    return R"({"statusDescription": "", "statusCode": "SUCCESS", "returnValue": ")" +
           bytes.toBase64().toStdString() + "\"}";
}

// Notes when a result card paints.
class PaintWatch : public QObject {
  public:
    Clock::time_point painted{};

  protected:
    // Installed on the application, this sees the events of its objects before they do and picks
    // out result views by cast. A paint is therefore stamped just before the widget draws, and
    // returning false lets the event go on to it; true would swallow it.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint && qobject_cast<ResultView*>(object) != nullptr)
            painted = Clock::now();
        return false;
    }
};

struct Bench : test::ServerFixture {
    // Ticks of the steady clock since its epoch, written by the server's handler and read by main.
    // Both ends use the same clock, so the difference to a click is meaningful.
    std::atomic<std::int64_t> received_ns{0};
    std::atomic<int> person{0};  // 0: the same person every time
    std::shared_ptr<test::FakeCamera> camera = std::make_shared<test::FakeCamera>();

    Bench() {
        // The handler keeps a pointer to this object, so a Bench must stay where it was built
        // while the server can still call it.
        server.set_handler([this](const test::RecordedRequest& r) {
            if (r.path == "/oauth/token")
                return test::Reply::json(200, test::TOKEN_REPLY);
            if (r.path == EVENT_PATH) {
                received_ns = Clock::now().time_since_epoch().count();
                return test::Reply::json(200, event_reply("P" + std::to_string(person.load())));
            }
            if (r.path.find("/thumbnail") != std::string::npos)
                return test::Reply::json(200, thumbnail_reply());
            return test::Reply::json(200, R"({"statusCode": "SUCCESS", "returnValue": null})");
        });
        register_session();
        camera->set_frame(test::portrait_frame());
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Must come before the application object, which picks its platform plugin as it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    auto dispatcher = std::make_shared<QtDispatcher>();
    Runtime runtime(dispatcher);
    {
        Bench bench;
        DataService service(bench.session, bench.options);
        MainPanelOptions options;
        options.camera.source_factory = test::fake_factory(bench.camera);
        options.camera.watch_usb = false;
        options.guidance.guidance = false;
        options.speech.speak = false;
        KioskOptions kiosk_options;
        // Answers at once without going to the network, so the probe itself sends nothing to the
        // server being timed.
        kiosk_options.heartbeat.probe = [] { return false; };
        KioskController kiosk(runtime, bench.session, service, std::move(kiosk_options));
        MainPanel screen(nullptr, kiosk, options);
        screen.resize(1000, 600);
        screen.show();
        CameraPreviewPanel* panel = screen.camera_view();
        if (!test::wait_until([&] { return panel->preview()->has_image(); })) {
            std::fprintf(stderr, "no camera picture\n");
            return 1;
        }
        PaintWatch watch;
        application.installEventFilter(&watch);

        // One capture: click -> request received, click -> card painted.
        const auto capture = [&](std::vector<double>& to_request, std::vector<double>& to_card) {
            // Waits for the capture before this one to end, and 50 ms more, so that its work does
            // not fall into the new timing.
            test::wait_until([&] { return !panel->capture_running(); });
            test::wait_ms(50);
            bench.received_ns = 0;
            // Set back to the clock's epoch, so the paint of an earlier card cannot end the wait
            // below.
            watch.painted = {};
            const auto click = Clock::now();
            QTest::keyClick(&screen, Qt::Key_Space);
            // A run without a card in time adds no sample to either list, so the two stay the same
            // length and the median is taken over fewer runs.
            if (!test::wait_until([&] { return watch.painted > click; }, 5000)) {
                std::fprintf(stderr, "no card\n");
                return;
            }
            // Rebuilds a time point from the stored ticks: a request stamped 12 ms after the click
            // gives 12.0.
            to_request.push_back(
                ms(Clock::time_point(Clock::duration(bench.received_ns.load())) - click));
            to_card.push_back(ms(watch.painted - click));
        };
        std::vector<double> warm_request, warm_card, later_request, later_card, first_request,
            first_card;
        capture(warm_request, warm_card);  // the connection and the photo of P0
        for (int i = 0; i < RUNS; ++i)
            capture(later_request, later_card);
        // Ids run from P1 to P20, each one new to this process, so no run can use a photo fetched
        // by an earlier one.
        for (int i = 0; i < RUNS; ++i) {
            bench.person = i + 1;
            capture(first_request, first_card);
        }
        bench.person = 0;

        // The floor, from its parts.
        std::vector<double> encode, exchange, thumbnail, paint;
        const cv::Mat picture = test::portrait_frame();
        for (int i = 0; i < RUNS; ++i) {
            auto start = Clock::now();
            const auto jpeg = encode_capture_jpeg(picture, true);
            encode.push_back(ms(Clock::now() - start));
            start = Clock::now();
            service.register_event(jpeg, "FACE");
            exchange.push_back(ms(Clock::now() - start));
            start = Clock::now();
            service.get_person_thumbnail("P1");
            thumbnail.push_back(ms(Clock::now() - start));
        }
        Card card;
        card.event_text = "Check-in";
        card.event_color = Qt::darkGreen;
        card.name_line = "Ann Lee (E7)";
        card.time_line = "2024-03-05, 07:00:00";
        card.photo = QPixmap(100, 100);
        card.photo.fill(Qt::darkCyan);
        for (int i = 0; i < RUNS; ++i) {
            const auto start = Clock::now();
            // Each round times building the view, laying it out and drawing it; grab renders into
            // a pixmap, so the view need not be shown.
            ResultView view(nullptr, card);
            view.adjustSize();
            view.grab();
            paint.push_back(ms(Clock::now() - start));
        }
        // A sum of medians, as these steps follow one another: 20 ms, 5 ms and 3 ms make 28. The
        // thumbnail is printed apart, since it belongs to a first capture only.
        const double floor = median(encode) + median(exchange) + median(paint);
        std::printf("click -> card on loopback HTTPS, median of %d\n", RUNS);
        std::printf("  person seen before: request received %.1f ms, card painted %.1f ms\n",
                    median(later_request), median(later_card));
        std::printf("  first capture of a person: request received %.1f ms, card painted %.1f ms\n",
                    median(first_request), median(first_card));
        std::printf(
            "  floor from its parts: %.1f ms (JPEG %.1f + exchange %.1f + card paint %.1f);"
            " + thumbnail exchange %.1f for a first capture\n",
            floor, median(encode), median(exchange), median(paint), median(thumbnail));
        // The order matters: the filter goes before the watch it points to, then the view is
        // disposed of, the dispatcher shut down and the exiting threads given up to 10 s, all
        // while the service and the server they may use still exist.
        application.removeEventFilter(&watch);
        screen.dispose_view();
        dispatcher->shutdown();
        runtime.join_exit_threads(std::chrono::seconds(10));
    }
    runtime.wait_for_detached_threads(std::chrono::seconds(2));
    return 0;
}
