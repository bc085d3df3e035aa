// The command formatter: a template with %-directives and 32-bit arguments turned into
// printer command text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vq {

// One argument of a command template: a 32-bit value, or the text a %s directive writes.
struct CommandArg {
  constexpr CommandArg(std::int32_t v) : value(v) {}
  constexpr CommandArg(std::uint32_t v) : value(static_cast<std::int32_t>(v)) {}
  constexpr CommandArg(const char* s) : text(s) {}

  std::int32_t value = 0;
  const char* text = nullptr;
};

// Expands `pattern` into `out` and answers the number of bytes written before the
// terminating NUL (a %c of 0 writes a NUL byte that counts). Directives: %d %l signed, %u
// unsigned, %x %X upper-case hexadecimal of at least two digits, %c one byte, %s text, %b
// "true"/"false", %f millionths as a decimal fraction without trailing zeros; any other
// character after % stands for itself and takes no argument, and a % at the very end writes
// nothing. Output never passes outSize - 1 bytes plus the NUL: what does not fit is dropped and
// `truncated` (when given) says so. A directive with no argument left formats 0 (or empty
// text).
std::size_t FormatCommand(char* out, std::size_t outSize, const char* pattern,
                          std::span<const CommandArg> args, bool* truncated = nullptr);

}  // namespace vq
