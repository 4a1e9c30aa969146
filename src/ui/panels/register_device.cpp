#include "ui/panels/register_device.h"

#include "util/preference.h"

namespace kestro {

RegisterDevicePanel::RegisterDevicePanel(QWidget* window, Session&,
                                         RegisterCallback register_callback)
    : QFrame(window), register_callback_(std::move(register_callback)) {
    setObjectName("RegisterDevicePanel");
    setStyleSheet(QString("#RegisterDevicePanel { background-color: %1; }")
                      .arg(preference::GRADIENT_1_COLOR_1));
}

}  // namespace kestro
