/*
 * Converts the model's records to and from JSON by means of tables that pair each key with a
 * member. The from_json functions that may return nothing go through read_record, which checks for
 * an absent record and then fills a fresh one; the to_json functions give the same table to
 * write_fields. Since one table serves both directions, a new member usually needs one new line in
 * it. DeviceView reads its fields without the absence check, because its reply must be an object.
 * The tables are constants, so conversions share no changing state.
 */
#include "core/model/model.h"

#include <tuple>

#include "core/model/record_fields.h"
#include "core/model/view.h"

namespace kestro {

using fields::field;
using fields::read_as;
using fields::written_only;

namespace {

// Each record's members with their JSON keys, in the order they are written.
// Two keys are not symmetric: a person's sync state comes as "syncState" and
// is written as "syncStatus"; a device's blocked flag is written, never read.

// One field a line, however short:
// clang-format off
const auto CUSTOMER = std::tuple{
    field("company", &Customer::company),
    field("code", &Customer::code),
    field("name", &Customer::name),
    field("customerId", &Customer::customerId),
};

// In read_as the key to read comes first and the key to write second; swapping them would reverse
// the exchange with the server.
const auto PERSON = std::tuple{
    read_as("syncState", "syncStatus", &Person::syncStatus),
    field("systemId", &Person::systemId),
    field("lastName", &Person::lastName),
    field("firstName", &Person::firstName),
    field("employeeCode", &Person::employeeCode),
    field("email", &Person::email),
    field("customer", &Person::customer),
    field("personId", &Person::personId),
    field("modifiedAt", &Person::modifiedAt),
};

// Json keeps members in the order they are added, so moving a line here changes the written text
// even though its meaning stays the same.
const auto USER_GROUP = std::tuple{
    field("customer", &UserGroup::customer),
    field("groupCode", &UserGroup::groupCode),
    field("description", &UserGroup::description),
    field("groupId", &UserGroup::groupId),
};

// Unlike a device's, a peripheral's blocked flag goes both ways.
const auto PERIPHERAL = std::tuple{
    field("connected", &Peripheral::connected),
    field("blocked", &Peripheral::blocked),
    field("peripheralName", &Peripheral::peripheralName),
    field("peripheralCode", &Peripheral::peripheralCode),
    field("peripheralType", &Peripheral::peripheralType),
    field("peripheralId", &Peripheral::peripheralId),
};

// The value is written ahead of its key: {"settingValue": ..., "settingKey": ...}.
const auto DEVICE_SETTING = std::tuple{
    field("settingValue", &DeviceSetting::settingValue),
    field("settingKey", &DeviceSetting::settingKey),
};

// Keys match by exact case, so "networkid" keeps its small i here although the other ids are spelt
// with "Id".
const auto DEVICE = std::tuple{
    field("registered", &Device::registered),
    field("assignedGroup", &Device::assignedGroup),
    field("assignedUser", &Device::assignedUser),
    field("customer", &Device::customer),
    field("application", &Device::application),
    field("osVersion", &Device::osVersion),
    field("operatingSystem", &Device::operatingSystem),
    field("appVersion", &Device::appVersion),
    field("networkid", &Device::networkid),
    field("deviceId", &Device::deviceId),
    field("deviceCode", &Device::deviceCode),
    field("description", &Device::description),
    field("hardwareId", &Device::hardwareId),
    field("peripherals", &Device::peripherals),  // must be an array
    written_only("blocked", &Device::blocked),
};

// Serves reading only, as WorkHourSummary has no to_json here; the order of these lines therefore
// shows in no output.
const auto WORK_HOUR_SUMMARY = std::tuple{
    field("workedSecondsOfTheMonth", &WorkHourSummary::workedSecondsOfTheMonth),
    field("workedSecondsOfTheWeek", &WorkHourSummary::workedSecondsOfTheWeek),
    field("workedSecondsOfTheDay", &WorkHourSummary::workedSecondsOfTheDay),
};

// A single entry still goes in a tuple, so that read_record gets the same kind of table as for the
// other records.
const auto UNIDENTIFIED_EVENTLOG_VIEW = std::tuple{
    field("errorEventType", &UnidentifiedEventlogView::errorEventType),
};

const auto EVENTLOG = std::tuple{
    field("person", &Eventlog::person),
    field("deleted", &Eventlog::deleted),
    field("eventType", &Eventlog::eventType),
    field("eventTimeZone", &Eventlog::eventTimeZone),
    field("eventTime", &Eventlog::eventTime),
    field("eventId", &Eventlog::eventId),
};

const auto EVENT_REPORT = std::tuple{
    // The server's key has a capital L; a lower-case "eventlog" is not read.
    field("eventLog", &EventReport::eventlog),
    field("workHourSummary", &EventReport::workHourSummary),
    field("errorEventId", &EventReport::errorEventId),
    field("unidentifiedEventlogView", &EventReport::unidentifiedEventlogView),
};

// The written form includes the device's password, so text made from it does not belong in a log.
const auto DEVICE_VIEW = std::tuple{
    field("devicePassword", &DeviceView::devicePassword),
    field("deviceUsername", &DeviceView::deviceUsername),
    field("device", &DeviceView::device),
    field("deviceSettings", &DeviceView::deviceSettings),  // must be an array
};
// clang-format on

// A record from `json`: nothing for an absent or empty value.
template <typename Record, typename Table>
std::optional<Record> read_record(const Json& json, const char* name, const Table& table) {
    // Leaves before a record is built, so callers can tell "no record" from a record whose members
    // are unset.
    if (fields::absent_record(json, name))
        return std::nullopt;
    // Starts from the type's default values, which a written-only member such as Device::blocked
    // keeps. If reading a field throws, the half-filled record is discarded and the caller sees
    // only the exception.
    Record record;
    fields::read_fields(record, json, table);
    return record;
}

}  // namespace

// The record type has to be named, since it appears only in the return type and cannot be deduced.
// The table must belong to the same record: its entries hold pointers to that class's members.
std::optional<Customer> Customer::from_json(const Json& json) {
    return read_record<Customer>(json, "Customer", CUSTOMER);
}

Json Customer::to_json() const {
    return fields::write_fields(*this, CUSTOMER);
}

std::optional<Person> Person::from_json(const Json& json) {
    return read_record<Person>(json, "Person", PERSON);
}

// The result does not read back in full: the sync state goes out as "syncStatus", while from_json
// looks for "syncState".
Json Person::to_json() const {
    return fields::write_fields(*this, PERSON);
}

std::optional<UserGroup> UserGroup::from_json(const Json& json) {
    return read_record<UserGroup>(json, "UserGroup", USER_GROUP);
}

Json UserGroup::to_json() const {
    return fields::write_fields(*this, USER_GROUP);
}

std::optional<Peripheral> Peripheral::from_json(const Json& json) {
    return read_record<Peripheral>(json, "Peripheral", PERIPHERAL);
}

Json Peripheral::to_json() const {
    return fields::write_fields(*this, PERIPHERAL);
}

std::optional<DeviceSetting> DeviceSetting::from_json(const Json& json) {
    return read_record<DeviceSetting>(json, "DeviceSetting", DEVICE_SETTING);
}

Json DeviceSetting::to_json() const {
    return fields::write_fields(*this, DEVICE_SETTING);
}

std::optional<Device> Device::from_json(const Json& json) {
    return read_record<Device>(json, "Device", DEVICE);
}

// Includes the blocked flag that from_json leaves alone. A device read and written straight back
// therefore carries the default flag, not the one in the received text; code that wants another
// value must set the member first.
Json Device::to_json() const {
    return fields::write_fields(*this, DEVICE);
}

std::optional<WorkHourSummary> WorkHourSummary::from_json(const Json& json) {
    return read_record<WorkHourSummary>(json, "WorkHourSummary", WORK_HOUR_SUMMARY);
}

std::optional<UnidentifiedEventlogView> UnidentifiedEventlogView::from_json(const Json& json) {
    return read_record<UnidentifiedEventlogView>(json, "UnidentifiedEventlogView",
                                                 UNIDENTIFIED_EVENTLOG_VIEW);
}

std::optional<Eventlog> Eventlog::from_json(const Json& json) {
    return read_record<Eventlog>(json, "Eventlog", EVENTLOG);
}

Json Eventlog::to_json() const {
    return fields::write_fields(*this, EVENTLOG);
}

// Looks for the event under "eventLog" and stores it in the member `eventlog`; the two spellings
// differ on purpose and must not be aligned.
std::optional<EventReport> EventReport::from_json(const Json& json) {
    return read_record<EventReport>(json, "EventReport", EVENT_REPORT);
}

// Returns a plain DeviceView, so a caller has no empty case to handle: null, an array or a text
// throws ParseError, the same type parse_json throws for malformed text.
DeviceView DeviceView::from_json(const Json& json) {
    // Never absent: a device view is the whole reply.
    if (!json.is_object())
        throw ParseError("device view is not a JSON object");
    DeviceView view;
    // Called directly, not through read_record, so an empty object {} reaches the field table
    // instead of counting as an absent record.
    fields::read_fields(view, json, DEVICE_VIEW);
    return view;
}

Json DeviceView::to_json() const {
    return fields::write_fields(*this, DEVICE_VIEW);
}

}  // namespace kestro
