/*
 * Caches one thumbnail per person's system id and tells callers whether to fetch again. An update
 * replaces the entry whatever its modification time; the times are compared on lookup.
 */
#include "core/state/thumbnail_cache.h"

#include <string>

#include "core/util/time_util.h"

namespace kestro {

void ThumbnailCache::update(const Person& person, Bytes image) {
    std::lock_guard lock(mutex_);
    entries_.insert_or_assign(person.systemId, std::make_pair(person, std::move(image)));
}

ThumbnailLookup ThumbnailCache::get(const Person& person) const {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(person.systemId);
    if (it == entries_.end())
        return {true, std::nullopt};
    const auto& [cached_person, image] = it->second;
    const auto parse = [](const Json& value) -> std::optional<ServerTime> {
        if (!value.is_string())
            return std::nullopt;
        return parse_server_time(value.get_ref<const std::string&>());
    };
    const auto cached_time = parse(cached_person.modifiedAt);
    const auto given_time = parse(person.modifiedAt);
    if (!cached_time || !given_time)
        return {true, std::nullopt};
    // Equal times count as current. An empty cached image then gives no image and no retry, while
    // a missing or unreadable time on either side asks for a retry.
    if (*cached_time >= *given_time) {
        if (image.empty())
            return {false, std::nullopt};
        return {false, image};
    }
    return {true, std::nullopt};
}

}  // namespace kestro
