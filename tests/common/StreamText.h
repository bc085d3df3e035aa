// A printer stream as the tests read it: its dump as text, and how often a text occurs in it.
#pragma once

#include <cstdint>
#include <string>

#include "dump/StreamDump.h"

namespace vq::test {

inline std::string Dump(const std::string& stream) {
  return dump::DumpText(
      dump::DumpStream(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()));
}

inline size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace vq::test
