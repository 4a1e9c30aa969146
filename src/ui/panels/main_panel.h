#pragma once

#include <QFrame>

#include <functional>

namespace kestro {

class Session;
class DataService;

// The attendance screen of a registered kiosk.
class MainPanel : public QFrame {
    Q_OBJECT
public:
    MainPanel(QWidget* window, Session& session, DataService& data_service,
              std::function<void()> re_register_request);

    // Stops what runs on the screen's behalf.
    void dispose_view();

private:
    Session& session_;
    DataService& data_service_;
    std::function<void()> re_register_request_;
};

}  // namespace kestro
