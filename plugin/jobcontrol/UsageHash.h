// The short checksum by which the usage record names a user, a computer or an application
// without giving the name away.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vq {

// Stands for a text whose checksum is 0, and for no text at all.
inline constexpr std::uint32_t kUsageHashNone = 0xFFFFFFFF;

// CRC-16/ARC (reflected polynomial 0xA001, initial value 0, no final inversion) over the first
// `bytes` bytes of `text`; kUsageHashNone for a null or empty text and for a checksum of 0.
// Printed with "%02x".
std::uint32_t UsageHash(const char* text, size_t bytes) noexcept;

}  // namespace vq
