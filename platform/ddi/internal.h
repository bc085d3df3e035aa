// Bookkeeping shared by the engine's objects; not exported.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "ddi/builders.h"

namespace vq::engine {

// The live objects of one kind. An object handed in from outside is looked up here before the
// engine treats it as its own, so a foreign or freed pointer is never cast and used.
template <class T>
class LiveSet {
 public:
  void Add(T* object) {
    std::lock_guard<std::mutex> guard(lock_);
    objects_.insert(object);
  }
  bool Remove(T* object) {
    std::lock_guard<std::mutex> guard(lock_);
    return objects_.erase(object) != 0;
  }
  bool Contains(const void* object) {
    std::lock_guard<std::mutex> guard(lock_);
    return objects_.count(static_cast<T*>(const_cast<void*>(object))) != 0;
  }
  size_t Size() {
    std::lock_guard<std::mutex> guard(lock_);
    return objects_.size();
  }

 private:
  std::mutex lock_;
  std::unordered_set<T*> objects_;
};

// Live counts of the kinds kept in the other files, summed by LiveEngineObjectCount.
size_t LivePaths();
size_t LiveClips();
size_t LiveBrushes();
size_t LiveXlates();
size_t LiveTransforms();
size_t LiveBitmaps();

// A path of the engine behind its public part.
struct EnginePath : PATHOBJ {
  std::vector<PathRecord> records;
  size_t cursor = 0;
};
// The engine's path behind a pointer, null for a foreign or freed one.
EnginePath* FindPath(PATHOBJ* path);
// A new live path of these records.
PATHOBJ* NewPath(std::vector<PathRecord> records, FLONG extraFl);

// The device surface the driver's hooks are called for (RegisterDriverHooks).
SURFOBJ* DeviceSurface();
// A translation whose table is these device colours, as they are.
Xlate MakeTableXlate(const std::vector<ULONG>& deviceColours);

// Tells the observer one trace line.
void Notify(const std::string& line);

}  // namespace vq::engine
