#pragma once

#include <optional>
#include <vector>

#include "core/model/json_text.h"
#include "core/model/model.h"

namespace kestro {

// A device as the server hands it back, with its credentials and settings.
struct DeviceView {
    Json devicePassword = nullptr;
    Json deviceUsername = nullptr;
    std::optional<Device> device;
    std::vector<std::optional<DeviceSetting>> deviceSettings;

    // No empty-input guard: null, or an object without a `deviceSettings`
    // array, throws ParseError.
    static DeviceView from_json(const Json& json);
    Json to_json() const;
};

// The envelope of every device-interface reply. `T` is the converted return
// value: a record (as std::optional) or Json for a value passed on as sent.
template <typename T>
struct KestroResponse {
    Json statusDescription;
    T returnValue;
    Json statusCode;

    bool success() const { return statusCode.is_string() && statusCode == "SUCCESS"; }
};

inline constexpr const char* STATUS_SUCCESS = "SUCCESS";

// Reads the envelope keys from `object`; `statusDescription` and `statusCode`
// must be present (null is fine). `convert` turns the `returnValue` member into
// T; when a reply's return value is converted into a record the key may be
// missing (read as null), otherwise it is required too. Throws ParseError.
template <typename T, typename Convert>
KestroResponse<T> make_response(const Json& object, Convert convert,
                                bool return_value_required = true) {
    if (!object.is_object())
        throw ParseError("reply is not a JSON object");
    if (!object.contains("statusDescription"))
        throw ParseError("reply has no statusDescription");
    if (return_value_required && !object.contains("returnValue")) {
        throw ParseError("reply has no returnValue");
    }
    if (!object.contains("statusCode"))
        throw ParseError("reply has no statusCode");
    return KestroResponse<T>{object.at("statusDescription"), convert(member(object, "returnValue")),
                             object.at("statusCode")};
}

}  // namespace kestro
