/*
 * Turns trace lines, warnings and raw bytes into text.
 */
#include "trace.h"

namespace vq::host {

std::string Trace::Text() const {
  std::string text;
  for (const auto& line : lines_) {
    text += line;
    text += '\n';
  }
  return text;
}

void Trace::Warn(const std::string& what) {
  // The check runs against warnings_, which Clear() leaves alone, so a warning repeated after
  // Clear() is not traced again.
  if (std::find(warnings_.begin(), warnings_.end(), what) != warnings_.end()) return;
  warnings_.push_back(what);
  Add("warning: " + what);
}

std::string HexBytes(const void* data, size_t length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < length; ++i) {
    // The high half goes first: 0x2F becomes "2f".
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0x0F];
  }
  return hex;
}

std::string Trace::Data(const void* data, size_t length) const {
  // With data not kept, three bytes read "(3 bytes)".
  if (keepData_) return HexBytes(data, length);
  return "(" + std::to_string(length) + " bytes)";
}

}  // namespace vq::host
