#include "core/model/model.h"

#include "core/model/view.h"

namespace kestro {

namespace {

// True when `json` reads as "no record"; throws for a value that holds
// something but is no object.
bool absent_record(const Json& json, const char* record) {
    if (is_empty_value(json))
        return true;
    if (!json.is_object())
        throw ParseError(std::string(record) + " is not a JSON object");
    return false;
}

template <typename T>
Json optional_json(const std::optional<T>& value) {
    return value ? value->to_json() : Json(nullptr);
}

template <typename T>
std::vector<std::optional<T>> read_list(const Json& json, const char* key) {
    const Json& list = member(json, key);
    if (!list.is_array())
        throw ParseError(std::string("no ") + key + " array");
    std::vector<std::optional<T>> items;
    items.reserve(list.size());
    for (const Json& item : list)
        items.push_back(T::from_json(item));
    return items;
}

template <typename T>
Json write_list(const std::vector<std::optional<T>>& items) {
    Json list = Json::array();
    for (const auto& item : items)
        list.push_back(optional_json(item));
    return list;
}

}  // namespace

std::optional<Customer> Customer::from_json(const Json& json) {
    if (absent_record(json, "Customer"))
        return std::nullopt;
    Customer c;
    c.company = member(json, "company");
    c.code = member(json, "code");
    c.name = member(json, "name");
    c.customerId = member(json, "customerId");
    return c;
}

Json Customer::to_json() const {
    Json j = Json::object();
    j["company"] = company;
    j["code"] = code;
    j["name"] = name;
    j["customerId"] = customerId;
    return j;
}

std::optional<Person> Person::from_json(const Json& json) {
    if (absent_record(json, "Person"))
        return std::nullopt;
    Person p;
    p.personId = member(json, "personId");
    p.customer = Customer::from_json(member(json, "customer"));
    p.email = member(json, "email");
    p.employeeCode = member(json, "employeeCode");
    p.firstName = member(json, "firstName");
    p.lastName = member(json, "lastName");
    p.systemId = member(json, "systemId");
    // The server sends the sync state under another key than it reads back.
    p.syncStatus = member(json, "syncState");
    p.modifiedAt = member(json, "modifiedAt");
    return p;
}

Json Person::to_json() const {
    Json j = Json::object();
    j["syncStatus"] = syncStatus;
    j["systemId"] = systemId;
    j["lastName"] = lastName;
    j["firstName"] = firstName;
    j["employeeCode"] = employeeCode;
    j["email"] = email;
    j["customer"] = optional_json(customer);
    j["personId"] = personId;
    j["modifiedAt"] = modifiedAt;
    return j;
}

std::optional<UserGroup> UserGroup::from_json(const Json& json) {
    if (absent_record(json, "UserGroup"))
        return std::nullopt;
    UserGroup g;
    g.groupId = member(json, "groupId");
    g.description = member(json, "description");
    g.groupCode = member(json, "groupCode");
    g.customer = Customer::from_json(member(json, "customer"));
    return g;
}

Json UserGroup::to_json() const {
    Json j = Json::object();
    j["customer"] = optional_json(customer);
    j["groupCode"] = groupCode;
    j["description"] = description;
    j["groupId"] = groupId;
    return j;
}

std::optional<Peripheral> Peripheral::from_json(const Json& json) {
    if (absent_record(json, "Peripheral"))
        return std::nullopt;
    Peripheral p;
    p.peripheralId = member(json, "peripheralId");
    p.peripheralType = member(json, "peripheralType");
    p.peripheralCode = member(json, "peripheralCode");
    p.peripheralName = member(json, "peripheralName");
    p.blocked = member(json, "blocked");
    p.connected = member(json, "connected");
    return p;
}

Json Peripheral::to_json() const {
    Json j = Json::object();
    j["connected"] = connected;
    j["blocked"] = blocked;
    j["peripheralName"] = peripheralName;
    j["peripheralCode"] = peripheralCode;
    j["peripheralType"] = peripheralType;
    j["peripheralId"] = peripheralId;
    return j;
}

std::optional<DeviceSetting> DeviceSetting::from_json(const Json& json) {
    if (absent_record(json, "DeviceSetting"))
        return std::nullopt;
    DeviceSetting s;
    s.settingKey = member(json, "settingKey");
    s.settingValue = member(json, "settingValue");
    return s;
}

Json DeviceSetting::to_json() const {
    Json j = Json::object();
    j["settingValue"] = settingValue;
    j["settingKey"] = settingKey;
    return j;
}

std::optional<Device> Device::from_json(const Json& json) {
    if (absent_record(json, "Device"))
        return std::nullopt;
    Device d;
    d.peripherals = read_list<Peripheral>(json, "peripherals");
    d.deviceId = member(json, "deviceId");
    d.deviceCode = member(json, "deviceCode");
    d.description = member(json, "description");
    d.hardwareId = member(json, "hardwareId");
    d.networkid = member(json, "networkid");
    d.appVersion = member(json, "appVersion");
    d.operatingSystem = member(json, "operatingSystem");
    d.osVersion = member(json, "osVersion");
    d.application = member(json, "application");
    d.customer = Customer::from_json(member(json, "customer"));
    d.assignedUser = Person::from_json(member(json, "assignedUser"));
    d.assignedGroup = UserGroup::from_json(member(json, "assignedGroup"));
    d.registered = member(json, "registered");
    return d;
}

Json Device::to_json() const {
    Json j = Json::object();
    j["registered"] = registered;
    j["assignedGroup"] = optional_json(assignedGroup);
    j["assignedUser"] = optional_json(assignedUser);
    j["customer"] = optional_json(customer);
    j["application"] = application;
    j["osVersion"] = osVersion;
    j["operatingSystem"] = operatingSystem;
    j["appVersion"] = appVersion;
    j["networkid"] = networkid;
    j["deviceId"] = deviceId;
    j["deviceCode"] = deviceCode;
    j["description"] = description;
    j["hardwareId"] = hardwareId;
    j["peripherals"] = write_list(peripherals);
    j["blocked"] = blocked;
    return j;
}

std::optional<WorkHourSummary> WorkHourSummary::from_json(const Json& json) {
    if (absent_record(json, "WorkHourSummary"))
        return std::nullopt;
    WorkHourSummary w;
    w.workedSecondsOfTheMonth = member(json, "workedSecondsOfTheMonth");
    w.workedSecondsOfTheWeek = member(json, "workedSecondsOfTheWeek");
    w.workedSecondsOfTheDay = member(json, "workedSecondsOfTheDay");
    return w;
}

std::optional<UnidentifiedEventlogView> UnidentifiedEventlogView::from_json(const Json& json) {
    if (absent_record(json, "UnidentifiedEventlogView"))
        return std::nullopt;
    return UnidentifiedEventlogView{member(json, "errorEventType")};
}

std::optional<Eventlog> Eventlog::from_json(const Json& json) {
    if (absent_record(json, "Eventlog"))
        return std::nullopt;
    Eventlog e;
    e.person = Person::from_json(member(json, "person"));
    e.deleted = member(json, "deleted");
    e.eventType = member(json, "eventType");
    e.eventTimeZone = member(json, "eventTimeZone");
    e.eventTime = member(json, "eventTime");
    e.eventId = member(json, "eventId");
    return e;
}

Json Eventlog::to_json() const {
    Json j = Json::object();
    j["person"] = optional_json(person);
    j["deleted"] = deleted;
    j["eventType"] = eventType;
    j["eventTimeZone"] = eventTimeZone;
    j["eventTime"] = eventTime;
    j["eventId"] = eventId;
    return j;
}

std::optional<EventReport> EventReport::from_json(const Json& json) {
    if (absent_record(json, "EventReport"))
        return std::nullopt;
    EventReport r;
    // The server's key has a capital L; a lower-case "eventlog" is not read.
    r.eventlog = Eventlog::from_json(member(json, "eventLog"));
    r.workHourSummary = WorkHourSummary::from_json(member(json, "workHourSummary"));
    r.errorEventId = member(json, "errorEventId");
    r.unidentifiedEventlogView =
        UnidentifiedEventlogView::from_json(member(json, "unidentifiedEventlogView"));
    return r;
}

DeviceView DeviceView::from_json(const Json& json) {
    if (!json.is_object())
        throw ParseError("device view is not a JSON object");
    DeviceView v;
    v.device = Device::from_json(member(json, "device"));
    v.deviceSettings = read_list<DeviceSetting>(json, "deviceSettings");
    v.deviceUsername = member(json, "deviceUsername");
    v.devicePassword = member(json, "devicePassword");
    return v;
}

Json DeviceView::to_json() const {
    Json j = Json::object();
    j["devicePassword"] = devicePassword;
    j["deviceUsername"] = deviceUsername;
    j["device"] = optional_json(device);
    j["deviceSettings"] = write_list(deviceSettings);
    return j;
}

}  // namespace kestro
