/*
 * Expands a command template into the caller's buffer in one pass from left to right.
 * FormatCommand copies plain bytes, takes the next argument for each directive that needs one, and
 * sends all text through a single Output object. Output alone enforces the size limit: it drops
 * what does not fit, remembers that it did, and places the NUL in Finish, which must come last.
 */
#include "core/FormatCommand.h"

#include <cstring>

namespace vq {
namespace {

constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Appends to a bounded buffer; bytes past the end of the room are dropped.
class Output {
 public:
  // One byte is kept back for the NUL. A size of 0 would wrap the room to a huge value, so
  // FormatCommand returns before building an Output in that case.
  Output(char* out, std::size_t size) : out_(out), room_(size - 1) {}
  void Put(char c) {
    if (length_ < room_) {
      out_[length_++] = c;
    } else {
      cut_ = true;
    }
  }
  void Put(const char* text) {
    if (text == nullptr) return;
    while (*text != 0) Put(*text++);
  }
  // Digits are produced lowest first, padded with zeros, then written backwards: 10 in base 16
  // with two digits collects 'A', '0' and prints 0A. The do loop lets 0 print a digit.
  void PutDigits(std::uint64_t value, unsigned base, int minimumDigits) {
    char digits[24];
    int count = 0;
    do {
      digits[count++] = kDigits[value % base];
      value /= base;
    } while (value != 0);
    while (count < minimumDigits) digits[count++] = '0';
    while (count > 0) Put(digits[--count]);
  }
  // The buffer holds at least one byte, so the NUL always has its place.
  std::size_t Finish(bool* truncated) {
    out_[length_] = 0;
    if (truncated != nullptr) *truncated = cut_;
    return length_;
  }

 private:
  char* out_;
  std::size_t room_;
  std::size_t length_ = 0;
  bool cut_ = false;
};

// Millionths: "-" for a negative value, the integer part, then the fraction digits down to
// the last non-zero one.
void PutMillionths(Output& out, std::int32_t argument) {
  // Widened to 64 bits so that the lowest 32-bit value can be negated without overflow.
  std::int64_t value = argument;
  if (value < 0) {
    out.Put('-');
    value = -value;
  }
  out.PutDigits(static_cast<std::uint64_t>(value / 1000000), 10, 1);
  std::int64_t rest = value % 1000000;
  if (rest == 0) return;
  out.Put('.');
  // For 1050000 the rest is 50000: place 100000 writes 0, place 10000 writes 5 and leaves nothing,
  // giving 1.05.
  for (std::int64_t place = 100000; rest != 0 && place != 0; place /= 10) {
    out.Put(static_cast<char>('0' + rest / place));
    rest %= place;
  }
}

}  // namespace

std::size_t FormatCommand(char* out, std::size_t outSize, const char* pattern,
                          std::span<const CommandArg> args, bool* truncated) {
  if (truncated != nullptr) *truncated = out == nullptr || outSize == 0;
  if (out == nullptr || outSize == 0) return 0;
  Output output(out, outSize);
  std::size_t next = 0;
  const auto take = [&]() -> CommandArg {
    return next < args.size() ? args[next++] : CommandArg(std::int32_t{0});
  };
  for (const char* p = pattern; p != nullptr && *p != 0; ++p) {
    if (*p != '%') {
      output.Put(*p);
      continue;
    }
    const char directive = *++p;
    // Leaves here because the loop's own step would move past the NUL.
    if (directive == 0) break;
    switch (directive) {
      case 'd':
      case 'l': {
        const std::int64_t v = take().value;
        if (v < 0) output.Put('-');
        output.PutDigits(static_cast<std::uint64_t>(v < 0 ? -v : v), 10, 1);
        break;
      }
      case 'u':
        // The cast reads the stored bits as unsigned, so -1 prints as 4294967295.
        output.PutDigits(static_cast<std::uint32_t>(take().value), 10, 1);
        break;
      case 'x':
      case 'X':
        output.PutDigits(static_cast<std::uint32_t>(take().value), 16, 2);
        break;
      case 'c':
        output.Put(static_cast<char>(take().value & 0xFF));
        break;
      case 's':
        output.Put(take().text);
        break;
      case 'b':
        output.Put(take().value != 0 ? "true" : "false");
        break;
      case 'f':
        PutMillionths(output, take().value);
        break;
      default:
        output.Put(directive);
        break;
    }
  }
  return output.Finish(truncated);
}

}  // namespace vq
