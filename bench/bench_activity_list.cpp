// Time and memory to add one event to the activity list when 10, 1,000 or
// 10,000 came before: prints one line per size.
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>

#include <unistd.h>
#include <cstdio>
#include <fstream>

#include "ui/panels/attendance_panel.h"

using namespace kestro;

namespace {

// The second number in statm is the resident page count, so it is scaled by the page size in KiB:
// 2,500 pages of 4,096 bytes give 10,000 KiB. If the read fails, the result is 0.
long rss_kib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Odd numbers become check-outs and even ones check-ins. The person is picked by i % 5, the same
// rule main uses for the thumbnail, so a person keeps one picture.
EventReport event(int i) {
    const char* people[] = {"alice", "bob", "carol", "dave", "erin"};
    const char* person = people[i % 5];
    Json log = {{"eventType", i % 2 ? "CHECKOUT" : "CHECKIN"},
                {"eventTime", "2026-12-15 08:00:00"},
                {"eventTimeZone", 3600},
                {"eventId", i},
                {"person",
                 {{"systemId", person},
                  {"firstName", person},
                  {"lastName", "Example"},
                  {"employeeCode", "E1"}}}};
    return *EventReport::from_json(Json{{"eventLog", log}});
}

}  // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is constructed, which is when Qt picks its platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Five people, five thumbnails, shared by every event of the same person.
    std::vector<Thumbnail> thumbnails;
    for (int i = 0; i < 5; ++i) {
        QImage image(160, 160, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 60, 200, 200));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        image.save(&buffer, "JPG");
        thumbnails.push_back(std::make_shared<const Bytes>(bytes.begin(), bytes.end()));
    }
    auto events = std::make_shared<EventList>();
    AttendancePanel panel(nullptr, events, std::make_shared<PhotoCache>());
    panel.resize(410, 500);
    panel.show();
    QCoreApplication::processEvents();

    std::printf("%-10s %18s %22s\n", "before", "add one event (us)", "memory per event (B)");
    int added = 0;
    for (const int target : {10, 1000, 10000}) {
        // The 50 samples of one round stay in the list for the next. Round two therefore starts at
        // 60 and adds 940 events, and round three starts at 1,050 and adds 8,950; the division
        // uses these real counts, not the target.
        const long rss_before = rss_kib();
        const int from = added;
        while (added < target) {
            events->emplace_back(event(added), thumbnails[static_cast<std::size_t>(added % 5)]);
            panel.update_view();
            ++added;
        }
        // Runs the work Qt has queued, so that its memory is in the second reading and its time is
        // not in the samples below.
        QCoreApplication::processEvents();
        const long per_event = added > from ? (rss_kib() - rss_before) * 1024 / (added - from) : 0;
        // Add 50 more, one at a time, as the capture panel does, with a repaint each.
        QElapsedTimer timer;
        timer.start();
        constexpr int SAMPLES = 50;
        for (int i = 0; i < SAMPLES; ++i) {
            events->emplace_back(event(added), thumbnails[static_cast<std::size_t>(added % 5)]);
            panel.update_view();
            // repaint() paints before it returns, whereas update() would only queue a paint that
            // falls outside the timer.
            panel.list()->viewport()->repaint();
            ++added;
        }
        const double us = static_cast<double>(timer.nsecsElapsed()) / 1000.0 / SAMPLES;
        std::printf("%-10d %18.1f %22ld\n", target, us, per_event);
    }
    return 0;
}
