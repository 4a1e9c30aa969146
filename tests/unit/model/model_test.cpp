/*
 * Fixes how the records are read from the server's JSON and written back. Reading has three
 * outcomes: null or an empty object gives an absent record, an object gives a record, and another
 * kind of value throws ParseError. The tests then go through the exceptions, such as required
 * arrays, keys read under one name and written under another, and DeviceView, which may not be
 * absent. Written members are compared as text or as key lists, because their order is part of the
 * format.
 */
#include "core/model/model.h"

#include <gtest/gtest.h>

#include "core/model/view.h"

namespace kestro {
namespace {

// Gives the member names in the order the object holds them, so that a comparison also catches a
// changed order.
std::vector<std::string> keys(const Json& object) {
    std::vector<std::string> out;
    for (const auto& [k, v] : object.items())
        out.push_back(k);
    return out;
}

TEST(Records, EmptyOrNullInputGivesAbsentRecord) {
    for (const Json& input : {Json(nullptr), Json::object()}) {
        EXPECT_FALSE(Peripheral::from_json(input));
        EXPECT_FALSE(DeviceSetting::from_json(input));
        EXPECT_FALSE(Device::from_json(input));
        EXPECT_FALSE(Person::from_json(input));
        EXPECT_FALSE(UserGroup::from_json(input));
        EXPECT_FALSE(Customer::from_json(input));
        EXPECT_FALSE(EventReport::from_json(input));
        EXPECT_FALSE(Eventlog::from_json(input));
        EXPECT_FALSE(WorkHourSummary::from_json(input));
        EXPECT_FALSE(UnidentifiedEventlogView::from_json(input));
    }
}

// A wrong kind of value is an error and not an absent record, so a broken reply cannot pass for an
// empty one.
TEST(Records, PresentValueThatIsNoObjectFailsToRead) {
    for (const Json& input : {Json(5), Json("text"), Json::array({1})}) {
        EXPECT_THROW(Peripheral::from_json(input), ParseError);
        EXPECT_THROW(EventReport::from_json(input), ParseError);
        EXPECT_THROW(Person::from_json(input), ParseError);
    }
    // Nested values follow the same rule.
    EXPECT_THROW(EventReport::from_json(Json::parse(R"({"eventLog": [1]})")), ParseError);
}

// A Peripheral built by the client starts with connected true and blocked false. Reading does not
// fall back on these: a missing key stays null, so it can be told from a value that was sent.
TEST(Peripheral, MissingKeysReadAsAbsentNotAsDefaults) {
    const auto p = Peripheral::from_json(Json::parse(R"({"peripheralCode": "C1"})"));
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->blocked.is_null());
    EXPECT_TRUE(p->connected.is_null());
    EXPECT_EQ(p->peripheralCode, "C1");
}

// Members never set are written too, as null, here peripheralId.
TEST(Peripheral, ConstructedWithNameCodeTypeWritesDefaults) {
    Peripheral p;
    p.peripheralName = "n";
    p.peripheralCode = "c";
    p.peripheralType = "FACE";
    EXPECT_EQ(to_json_text(p.to_json()),
              R"({"connected": true, "blocked": false, "peripheralName": "n", )"
              R"("peripheralCode": "c", "peripheralType": "FACE", "peripheralId": null})");
}

TEST(Device, ReadingRules) {
    // Blocked in JSON still reads unblocked.
    const auto d = Device::from_json(Json::parse(R"({"blocked": true, "peripherals": []})"));
    ASSERT_TRUE(d);
    // The received true is dropped on reading; code that needs a blocked state cannot take it from
    // this field after from_json.
    EXPECT_EQ(d->blocked, false);
    EXPECT_TRUE(d->peripherals.empty());
    // No peripherals array fails, whether missing, null or not an array.
    EXPECT_THROW(Device::from_json(Json::parse(R"({"deviceCode": "x"})")), ParseError);
    // An empty object counts as an absent device and does not throw, but an object with other
    // members must bring a peripherals array.
    EXPECT_THROW(Device::from_json(Json::parse(R"({"peripherals": null})")), ParseError);
    EXPECT_THROW(Device::from_json(Json::parse(R"({"peripherals": 3})")), ParseError);
    // Null and empty elements become absent entries, in order.
    const auto e = Device::from_json(
        Json::parse(R"({"peripherals": [null, {}, {"peripheralType": "FACE"}]})"));
    // Absent entries keep their place, so positions match the received array. The size is asserted
    // first because the elements are then read by index.
    ASSERT_EQ(e->peripherals.size(), 3u);
    EXPECT_FALSE(e->peripherals[0]);
    EXPECT_FALSE(e->peripherals[1]);
    EXPECT_EQ(e->peripherals[2]->peripheralType, "FACE");
}

TEST(Device, WritesMembersInFieldOrderAndValuesAsReceived) {
    const auto d = Device::from_json(Json::parse(
        R"({"peripherals": [], "networkid": {"z": [1, {"b": 2, "a": 1}]}, "deviceId": 7})"));
    const Json written = d->to_json();
    // Three members came in and fifteen are written: the order is that of the fields, not of the
    // input, and fields that were not received are still there.
    EXPECT_EQ(keys(written),
              (std::vector<std::string>{"registered", "assignedGroup", "assignedUser", "customer",
                                        "application", "osVersion", "operatingSystem", "appVersion",
                                        "networkid", "deviceId", "deviceCode", "description",
                                        "hardwareId", "peripherals", "blocked"}));
    // networkid is passed through as raw JSON, so even the inner order, b before a, is kept.
    EXPECT_EQ(to_json_text(written["networkid"]), R"({"z": [1, {"b": 2, "a": 1}]})");
    // The id came as a number and must not turn into a string.
    EXPECT_EQ(written["deviceId"], 7);
}

// The two directions use different keys: syncState is read, syncStatus is written. Reading ignores
// syncStatus, so a Person does not survive a round trip whole, and code that stores and reloads
// one loses its sync state.
TEST(Person, SyncStateIsReadButWrittenAsSyncStatus) {
    const auto a = Person::from_json(Json::parse(R"({"syncStatus": "S", "systemId": 1})"));
    EXPECT_TRUE(a->syncStatus.is_null());
    const auto b = Person::from_json(Json::parse(R"({"syncState": "SYNCED", "systemId": 1})"));
    const Json written = b->to_json();
    EXPECT_EQ(written["syncStatus"], "SYNCED");
    EXPECT_FALSE(written.contains("syncState"));
    EXPECT_EQ(keys(written).front(), "syncStatus");
    // Written and read again, the sync status is gone.
    EXPECT_TRUE(Person::from_json(written)->syncStatus.is_null());
}

// Ann and Bob with the same systemId are equal, while two Anns with different ids are not. The
// hash has to follow the same rule, or a hashed container could hold one person twice.
TEST(Person, IdentityIsTheSystemId) {
    Person a;
    a.systemId = "S-1";
    a.firstName = "Ann";
    Person b;
    b.systemId = "S-1";
    b.firstName = "Bob";
    Person c;
    c.systemId = "S-2";
    c.firstName = "Ann";
    EXPECT_EQ(a, b);
    EXPECT_EQ(PersonHash{}(a), PersonHash{}(b));
    EXPECT_FALSE(a == c);
}

// Unlike the records above, a view has no absent form: null and an empty object both throw. A view
// without a device is still accepted, and its device is then absent.
TEST(DeviceView, ReadingRules) {
    EXPECT_THROW(DeviceView::from_json(nullptr), ParseError);
    EXPECT_THROW(DeviceView::from_json(Json::object()), ParseError);
    const auto v = DeviceView::from_json(
        Json::parse(R"({"deviceSettings": [null, {"settingKey": "K", "settingValue": "V"}]})"));
    EXPECT_FALSE(v.device);
    ASSERT_EQ(v.deviceSettings.size(), 2u);
    // A null setting stays in the list as an absent entry, so code that walks the settings has to
    // test each one before use.
    EXPECT_FALSE(v.deviceSettings[0]);
    EXPECT_EQ(v.deviceSettings[1]->settingValue, "V");
    EXPECT_EQ(keys(v.to_json()), (std::vector<std::string>{"devicePassword", "deviceUsername",
                                                           "device", "deviceSettings"}));
}

TEST(EventReport, ReadingRules) {
    const auto lower = EventReport::from_json(Json::parse(R"({"eventlog": {"eventId": 1}})"));
    ASSERT_TRUE(lower);
    // Case counts: the key read is "eventLog", although the field is called eventlog. The
    // lower-case key is passed over without an error and the report itself is still present.
    EXPECT_FALSE(lower->eventlog);
    EXPECT_TRUE(lower->errorEventId.is_null());
    // An empty nested object follows the rule for whole records and becomes absent.
    EXPECT_FALSE(EventReport::from_json(Json::parse(R"({"eventLog": {}})"))->eventlog);

    const auto r = EventReport::from_json(Json::parse(
        R"({"eventLog": {"eventTime": "2024-01-01 10:00:00"}, "workHourSummary": {"workedSecondsOfTheDay": 60}})"));
    // A log entry that was read has null here, not the CHECKIN and -1 of one built by the client.
    EXPECT_TRUE(r->eventlog->eventType.is_null());
    EXPECT_TRUE(r->eventlog->eventId.is_null());
    EXPECT_EQ(r->workHourSummary->workedSecondsOfTheDay, 60);
    // Totals that were not sent stay null, so they cannot be mistaken for zero seconds worked.
    EXPECT_TRUE(r->workHourSummary->workedSecondsOfTheWeek.is_null());
    EXPECT_TRUE(r->workHourSummary->workedSecondsOfTheMonth.is_null());
}

// These defaults belong to an entry the client creates itself: no person or time yet, and -1 as
// the event id.
TEST(Eventlog, BuiltByClientHasDefaultsAndWritesInOrder) {
    const Eventlog e;
    EXPECT_EQ(to_json_text(e.to_json()),
              R"({"person": null, "deleted": false, "eventType": "CHECKIN", )"
              R"("eventTimeZone": 0, "eventTime": null, "eventId": -1})");
}

TEST(KestroResponse, EnvelopeKeys) {
    // Hands the value on unchanged, so that only the envelope's own rules can make these calls
    // throw.
    const auto raw = [](const Json& v) { return v; };
    // statusDescription is missing here. The key has to be present, though its value may be null,
    // as the next call shows.
    EXPECT_THROW(make_response<Json>(Json::parse(R"({"statusCode": "S", "returnValue": 1})"), raw),
                 ParseError);
    const auto nulls = make_response<Json>(
        Json::parse(R"({"statusDescription": null, "returnValue": null, "statusCode": null})"),
        raw);
    // A null status code is readable, but it does not count as success.
    EXPECT_FALSE(nulls.success());
    // Without returnValue: fine only when the return value is converted.
    const Json no_value = Json::parse(R"({"statusDescription": "", "statusCode": "SUCCESS"})");
    EXPECT_THROW(make_response<Json>(no_value, raw), ParseError);
    const auto converted = make_response<std::optional<EventReport>>(
        no_value, [](const Json& v) { return EventReport::from_json(v); }, false);
    // The false passed last lets returnValue be missing; the call then succeeds with an absent
    // report.
    EXPECT_TRUE(converted.success());
    EXPECT_FALSE(converted.returnValue);
}

}  // namespace
}  // namespace kestro
