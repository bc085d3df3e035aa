// Where one logical page of an N-up sheet lies, for its watermark.
#pragma once

#include <cstdint>

namespace vq {

struct LogicalPageRecord {
  std::int32_t pageNumber;
  std::int32_t left;  // device pixels
  std::int32_t top;
  std::int32_t right;
  std::int32_t bottom;
  std::int16_t pageOrientation;  // 1 portrait; 0 = no page in this slot
};

inline constexpr int kLogicalPageRecordCount = 16;

}  // namespace vq
