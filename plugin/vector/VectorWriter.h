// The VQ-GL/2 writer: every byte of vector text goes out through WriteVector, which brings the
// printer into VQ-GL/2 first (running a pending vector setup at that moment), so callers never
// switch languages by hand.
//
// Units: coordinates are device pixels, lengths in commands are millimetres, real parameters of
// the command formatter are 32-bit millionths. Every operation needs the device object's PDEV:
// without it nothing is written, the last error is ERROR_INVALID_DATA and the answer is false.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "core/FormatCommand.h"
#include "unidrv/printoem.h"

namespace vq {

// The room of a formatted VQ-GL/2 command, its NUL included.
inline constexpr std::size_t kVectorCommandBytes = 256;

// The resolution every unit conversion uses: the public devmode's dmYResolution in dots per
// inch. 0, with the last error ERROR_INVALID_DATA, when there is no public devmode or it holds
// no positive resolution; the conversions never divide by it then.
int VectorResolution(PDEVOBJ devobj) noexcept;

// A real value as the formatter's millionths: rounded half away from zero in extended
// precision, kept as a float, truncated toward zero. False for a value that does not fit in 32
// bits (or is not a number), which the printer could not be sent.
bool ToMillionths(double value, std::int32_t* millionths) noexcept;

// A length in device pixels as millimetres, in single precision as the printer's own tables
// were computed. `resolution` must be positive.
float PixelsToMillimetres(float pixels, int resolution) noexcept;

// Writes `length` bytes of VQ-GL/2 text, entering VQ-GL/2 first when the printer is not in it
// (EnsureVectorMode). False, with nothing of `bytes` written, when the printer could not be
// brought into VQ-GL/2: vector text read as PCL would print as characters on the page.
bool WriteVector(PDEVOBJ devobj, const void* bytes, std::size_t length) noexcept;

// A two-letter mnemonic with its integer parameters: "IN;" without values, "LA2,1;" with two.
bool WriteVectorCommand(PDEVOBJ devobj, const char (&mnemonic)[3],
                        std::span<const std::int32_t> values) noexcept;
inline bool WriteVectorCommand(PDEVOBJ devobj, const char (&mnemonic)[3],
                               std::initializer_list<std::int32_t> values) noexcept {
  return WriteVectorCommand(devobj, mnemonic,
                            std::span<const std::int32_t>(values.begin(), values.size()));
}

// Formats `pattern` with FormatCommand's directives (%f takes millionths) and writes it with
// WriteVector. A command longer than kVectorCommandBytes - 1 is dropped whole (last error
// ERROR_INSUFFICIENT_BUFFER) rather than sent cut.
bool WriteVectorFormatArgs(PDEVOBJ devobj, const char* pattern,
                           std::span<const CommandArg> args) noexcept;

template <typename... Args>
bool WriteVectorFormat(PDEVOBJ devobj, const char* pattern, Args... args) noexcept {
  const std::array<CommandArg, sizeof...(Args)> list{CommandArg(args)...};
  return WriteVectorFormatArgs(devobj, pattern, list);
}

// Brings the printer into VQ-GL/2: with a setup pending, runs it (it enters VQ-GL/2 itself);
// otherwise selects the vector palette when another palette is in use and enters VQ-GL/2.
// WriteVector calls it; nobody else needs to.
bool EnsureVectorMode(PDEVOBJ devobj) noexcept;

}  // namespace vq
