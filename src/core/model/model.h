#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/model/json_text.h"

// Plain records exchanged with the attendance server and kept in the session
// file. Fields carry the server's JSON key names. Scalar fields hold the JSON
// value exactly as received (null when absent): the server's types are not
// checked, and what the client never interprets is written back unchanged.
// `from_json` returns nullopt for an absent or empty input and throws
// ParseError for a present value that is not an object.

namespace kestro {

struct Customer {
    Json company = nullptr;
    Json code = nullptr;
    Json name = nullptr;
    Json customerId = nullptr;

    static std::optional<Customer> from_json(const Json& json);
    Json to_json() const;
};

struct SyncEntity {
    Json syncStatus = nullptr;
    Json systemId = nullptr;
};

struct Person : SyncEntity {
    Json lastName = nullptr;
    Json firstName = nullptr;
    Json employeeCode = nullptr;
    Json email = nullptr;
    std::optional<Customer> customer;
    Json personId = nullptr;
    Json modifiedAt = nullptr;

    static std::optional<Person> from_json(const Json& json);
    Json to_json() const;

    // A person is who the server's systemId says, whatever else changed.
    bool operator==(const Person& other) const { return systemId == other.systemId; }
};

struct PersonHash {
    std::size_t operator()(const Person& person) const {
        return std::hash<Json>{}(person.systemId);
    }
};

struct UserGroup {
    std::optional<Customer> customer;
    Json groupCode = nullptr;
    Json description = nullptr;
    Json groupId = nullptr;

    static std::optional<UserGroup> from_json(const Json& json);
    Json to_json() const;
};

struct Peripheral {
    Json connected = true;
    Json blocked = false;
    Json peripheralName = nullptr;
    Json peripheralCode = nullptr;
    Json peripheralType = nullptr;
    Json peripheralId = nullptr;

    static std::optional<Peripheral> from_json(const Json& json);
    Json to_json() const;
};

struct DeviceSetting {
    Json settingValue = nullptr;
    Json settingKey = nullptr;

    static std::optional<DeviceSetting> from_json(const Json& json);
    Json to_json() const;
};

struct Device {
    Json registered = nullptr;
    std::optional<UserGroup> assignedGroup;
    std::optional<Person> assignedUser;
    std::optional<Customer> customer;
    Json application = nullptr;
    Json osVersion = nullptr;
    Json operatingSystem = nullptr;
    Json appVersion = nullptr;
    Json networkid = nullptr;
    Json deviceId = nullptr;
    Json deviceCode = nullptr;
    Json description = nullptr;
    Json hardwareId = nullptr;
    std::vector<std::optional<Peripheral>> peripherals;
    // Set by the server's merge only; a device read from JSON starts unblocked.
    Json blocked = false;

    // Throws ParseError when the object has no `peripherals` array.
    static std::optional<Device> from_json(const Json& json);
    Json to_json() const;
};

struct WorkHourSummary {
    Json workedSecondsOfTheMonth = 0;
    Json workedSecondsOfTheWeek = 0;
    Json workedSecondsOfTheDay = 0;

    static std::optional<WorkHourSummary> from_json(const Json& json);
};

struct UnidentifiedEventlogView {
    Json errorEventType = nullptr;

    static std::optional<UnidentifiedEventlogView> from_json(const Json& json);
};

struct Eventlog {
    std::optional<Person> person;
    Json deleted = false;
    Json eventType = "CHECKIN";
    Json eventTimeZone = 0;
    Json eventTime = nullptr;
    Json eventId = -1;

    static std::optional<Eventlog> from_json(const Json& json);
    Json to_json() const;
};

struct EventReport {
    std::optional<Eventlog> eventlog;
    std::optional<WorkHourSummary> workHourSummary;
    Json errorEventId = -1;
    std::optional<UnidentifiedEventlogView> unidentifiedEventlogView;

    static std::optional<EventReport> from_json(const Json& json);
};

}  // namespace kestro
