#pragma once

#include "core/model/model.h"

namespace kestro::test {

// A face event's report as the server words it, for `first` Doe.
inline EventReport report(const char* type, const char* first,
                          const char* time = "2024-03-05 07:00:00", Json zone = 19800) {
    Json log = {
        {"eventType", type},
        {"eventTime", time},
        {"eventTimeZone", zone},
        {"person",
         {{"systemId", first}, {"firstName", first}, {"lastName", "Doe"}, {"employeeCode", "E1"}}}};
    return *EventReport::from_json(Json{{"eventLog", log}});
}

}  // namespace kestro::test
