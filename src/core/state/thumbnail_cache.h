#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/model/json_text.h"
#include "core/model/model.h"
#include "core/util/bytes.h"

namespace kestro {

struct ThumbnailLookup {
    bool retry = true;
    std::optional<Bytes> image;
};

// Person thumbnails seen during this run, by the person's system id. An entry
// is current while the person's modification time is not newer than the
// cached one's.
class ThumbnailCache {
  public:
    void update(const Person& person, Bytes image);
    ThumbnailLookup get(const Person& person) const;

  private:
    mutable std::mutex mutex_;
    std::unordered_map<Json, std::pair<Person, Bytes>> entries_;
};

}  // namespace kestro
