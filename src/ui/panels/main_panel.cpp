#include "ui/panels/main_panel.h"

#include "util/preference.h"

namespace kestro {

MainPanel::MainPanel(QWidget* window, Session& session, DataService& data_service,
                     std::function<void()> re_register_request)
    : QFrame(window), session_(session), data_service_(data_service),
      re_register_request_(std::move(re_register_request)) {
    setObjectName("MainPanel");
    setStyleSheet(
        QString("#MainPanel { background-color: %1; }").arg(preference::BLACK_05));
}

void MainPanel::dispose_view() {}

}  // namespace kestro
