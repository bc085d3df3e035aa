/*
 * Builds one status line byte by byte; only the text is filtered, and the prefix is copied
 * unchanged.
 */
#include "cups/StatusLine.h"

namespace vq::cups {

std::string StatusLine(std::string_view prefix, std::string_view text) {
  std::string line(prefix);
  line += ": ";
  for (const char c : text) {
    // As a signed char, a UTF-8 byte from 0x80 up would compare below 0x20 and be lost.
    const auto byte = static_cast<unsigned char>(c);
    line += byte < 0x20 || byte == 0x7F ? ' ' : c;
  }
  line += '\n';
  return line;
}

}  // namespace vq::cups
