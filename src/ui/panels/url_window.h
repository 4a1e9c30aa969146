#pragma once

#include <QWidget>

#include <memory>
#include <string>

#include "core/kiosk/registration_desk.h"
#include "core/threading/observable.h"
#include "core/threading/receiver.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace kestro {

// Where the server address is typed, scanned or searched for.
class Announcer;
class ProgressButton;

class URLWindow : public QWidget {
    Q_OBJECT
  public:
    // `url`: the address a scanned code named, or empty. Searches run at
    // `desk`, which must outlive the view. `registering`: a registration of
    // the screen is under way (Continue shows it and takes no press meanwhile).
    URLWindow(QWidget* parent, const std::string& url, RegistrationDesk& desk,
              std::shared_ptr<ObservableBool> registering);
    ~URLWindow() override;

    // Asks for a registration with the address in the field.
    void register_device();
    void search_server();

    QLineEdit* entry_hostname() const { return entry_hostname_; }
    QPushButton* btn_host_search() const { return btn_host_search_; }
    QPushButton* progress_register() const;
    ProgressButton* register_button() const { return progress_register_; }
    // The line under the field: why the address cannot be used, or what the
    // search found; also said to a screen reader. Empty: hidden.
    void show_status(const QString& text, bool problem);
    QLabel* status_line() const { return status_line_; }
    QProgressBar* progress_search() const { return progress_search_; }

  signals:
    void register_requested(const std::string& url);

  private:
    RegistrationDesk& desk_;
    Receiver receiver_;  // a search's outcome belongs to this view
    QLineEdit* entry_hostname_ = nullptr;
    QPushButton* btn_host_search_ = nullptr;
    ProgressButton* progress_register_ = nullptr;
    std::shared_ptr<ObservableBool> registering_;
    Subscription registering_observer_;
    QLabel* status_line_ = nullptr;
    Announcer* announcer_ = nullptr;
    QProgressBar* progress_search_ = nullptr;
};

}  // namespace kestro
