#pragma once

#include <QFrame>

#include <functional>
#include <optional>
#include <string>

#include "model/view.h"

namespace kestro {

class Session;

using RegisterCallback =
    std::function<void(const DeviceView& device_view, bool standalone, const std::string& url)>;

// The registration screen of an unregistered kiosk.
class RegisterDevicePanel : public QFrame {
    Q_OBJECT
public:
    RegisterDevicePanel(QWidget* window, Session& session, RegisterCallback register_callback);

private:
    RegisterCallback register_callback_;
};

}  // namespace kestro
