// Feeds arbitrary bytes through the JSON reader, the envelope and every
// record reader, and writes what was read back out. Any crash, hang or
// sanitizer report is a bug; ParseError is the expected way to refuse.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/model/json_text.h"
#include "core/model/model.h"
#include "core/model/view.h"

using namespace kestro;

namespace {

template <typename Read>
void attempt(Read read) {
    try {
        read();
    } catch (const ParseError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Json value;
    try {
        value = parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const ParseError&) {
        return 0;
    }
    (void)to_json_text(value);
    const Json& inner = member(value, "returnValue");
    attempt([&] {
        if (auto r = EventReport::from_json(inner); r && r->eventlog)
            (void)to_json_text(r->eventlog->to_json());
    });
    attempt([&] { (void)to_json_text(DeviceView::from_json(inner).to_json()); });
    attempt([&] {
        if (auto d = Device::from_json(value))
            (void)to_json_text(d->to_json());
    });
    attempt([&] {
        if (auto p = Person::from_json(value))
            (void)to_json_text(p->to_json());
    });
    attempt([&] { (void)make_response<Json>(value, [](const Json& v) { return v; }); });
    attempt([&] {
        (void)make_response<std::optional<EventReport>>(
            value, [](const Json& v) { return EventReport::from_json(v); }, false);
    });
    return 0;
}
