#pragma once

#include <QWidget>

#include <string>

#include "core/api/discovery.h"
#include "core/threading/background.h"

class QLineEdit;
class QProgressBar;
class QPushButton;

namespace kestro {

// Where the server address is typed, scanned or searched for.
class URLWindow : public QWidget {
    Q_OBJECT
  public:
    // `url`: the address a scanned code named, or empty.
    URLWindow(QWidget* parent, const std::string& url, DiscoveryOptions discovery);
    ~URLWindow() override;

    // Asks for a registration with the address in the field.
    void register_device();
    void search_server();

    QLineEdit* entry_hostname() const { return entry_hostname_; }
    QPushButton* btn_host_search() const { return btn_host_search_; }
    QPushButton* progress_register() const { return progress_register_; }
    QProgressBar* progress_search() const { return progress_search_; }

  signals:
    void registerRequested(const std::string& url);

  private:
    DiscoveryOptions discovery_;
    Receiver receiver_;  // a search's outcome belongs to this view
    QLineEdit* entry_hostname_ = nullptr;
    QPushButton* btn_host_search_ = nullptr;
    QPushButton* progress_register_ = nullptr;
    QProgressBar* progress_search_ = nullptr;
};

}  // namespace kestro
