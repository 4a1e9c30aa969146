#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/model/json_text.h"

// Reading and writing a record through one table of its fields: each field
// names its record member and its JSON key once. A record's table lists its
// fields in the order they are written; reading looks the keys up in the same
// order, which decides only which of several faults a ParseError names.
namespace kestro::fields {

// A member of `Record` under a JSON key. `read_key` is where the server
// sends it: the same key, another one, or none (a member that is written
// but never read).
template <typename Record, typename Value>
struct Field {
    std::string_view key;
    std::optional<std::string_view> read_key;
    Value Record::*member;
};

template <typename Record, typename Value>
constexpr Field<Record, Value> field(std::string_view key, Value Record::*member) {
    return {key, key, member};
}

// Read from `read_key`, written under `key`.
template <typename Record, typename Value>
constexpr Field<Record, Value> read_as(std::string_view read_key, std::string_view key,
                                       Value Record::*member) {
    return {key, read_key, member};
}

// Written only; a record read keeps the member's default.
template <typename Record, typename Value>
constexpr Field<Record, Value> written_only(std::string_view key, Value Record::*member) {
    return {key, std::nullopt, member};
}

// True when `json` reads as "no record"; throws ParseError for a value that
// holds something but is no object.
inline bool absent_record(const Json& json, const char* record) {
    if (is_empty_value(json))
        return true;
    if (!json.is_object())
        throw ParseError(std::string(record) + " is not a JSON object");
    return false;
}

// The value kinds a record member can have: a JSON value kept as received,
// a nested record, or a list of nested records (whose key must hold an array).
inline void read_value(Json& out, const Json& json, std::string_view key) {
    out = member(json, key);
}

template <typename T>
void read_value(std::optional<T>& out, const Json& json, std::string_view key) {
    out = T::from_json(member(json, key));
}

template <typename T>
void read_value(std::vector<std::optional<T>>& out, const Json& json, std::string_view key) {
    const Json& list = member(json, key);
    if (!list.is_array())
        throw ParseError("no " + std::string(key) + " array");
    out.clear();
    out.reserve(list.size());
    for (const Json& item : list)
        out.push_back(T::from_json(item));
}

inline Json write_value(const Json& value) {
    return value;
}

template <typename T>
Json write_value(const std::optional<T>& value) {
    return value ? value->to_json() : Json(nullptr);
}

template <typename T>
Json write_value(const std::vector<std::optional<T>>& items) {
    Json list = Json::array();
    for (const auto& item : items)
        list.push_back(write_value(item));
    return list;
}

// Fills `record` from the keys of the object `json`, in table order.
template <typename Record, typename... Fields>
void read_fields(Record& record, const Json& json, const std::tuple<Fields...>& table) {
    std::apply(
        [&](const auto&... f) {
            ((f.read_key ? read_value(record.*(f.member), json, *f.read_key) : void()), ...);
        },
        table);
}

// The object of `record`'s members, in table order.
template <typename Record, typename... Fields>
Json write_fields(const Record& record, const std::tuple<Fields...>& table) {
    Json json = Json::object();
    std::apply(
        [&](const auto&... f) {
            ((json[std::string(f.key)] = write_value(record.*(f.member))), ...);
        },
        table);
    return json;
}

}  // namespace kestro::fields
