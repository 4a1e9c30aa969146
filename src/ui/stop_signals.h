#pragma once

#include <QObject>

class QSocketNotifier;

namespace kestro {

// SIGTERM (what systemctl stop and a shutdown send) and SIGINT, taken to the
// UI thread: the handler only writes the signal's number into a socket pair,
// whose other end the event loop watches. Installed for the life of the
// object; one at a time.
class StopSignals : public QObject {
    Q_OBJECT
  public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  signals:
    void stop_requested(int signal_number);

  private:
    void read_signal();

    int fds_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace kestro
