#include "jobcontrol/UsageHash.h"

namespace vq {

std::uint32_t UsageHash(const char* text, size_t bytes) noexcept {
  if (text == nullptr || bytes == 0) return kUsageHashNone;
  constexpr std::uint16_t kReflectedPolynomial = 0xA001;
  std::uint16_t crc = 0;
  for (size_t i = 0; i < bytes; ++i) {
    crc ^= static_cast<unsigned char>(text[i]);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ kReflectedPolynomial)
                           : static_cast<std::uint16_t>(crc >> 1);
    }
  }
  // 0 is kept apart from real checksums: such a text is written like no text at all.
  return crc == 0 ? kUsageHashNone : crc;
}

}  // namespace vq
