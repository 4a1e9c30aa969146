#pragma once

#include <string>
#include <variant>

#include "core/api/http_client.h"
#include "core/model/view.h"

namespace kestro {

struct RegistrationOptions {
    int connect_timeout_s = 20;
    int read_timeout_s = 20;
    std::string extra_ca_file;  // besides KESTRO_CA_BUNDLE's
};

// The two-step registration: a registration-scoped token for the operator's
// registration token, then a new device description announced with it.
// Gives the server's device view, or the message for the operator.
using RegistrationResult = std::variant<DeviceView, std::string>;
RegistrationResult register_device_exchange(const std::string& url, const std::string& token,
                                            const RegistrationOptions& options = {});

}  // namespace kestro
