#include "vector/VectorWriter.h"

#include <charconv>
#include <limits>

#include "core/HostServices.h"
#include "core/PclOutput.h"
#include "core/RenderPdev.h"
#include "devicecmd/ColourControl.h"
#include "vector/VectorSetup.h"
#include "win32/errors.h"

namespace vq {
namespace {

constexpr char kParameterSeparator = ',';
constexpr char kCommandTerminator = ';';

// Millimetres per inch as the single-precision constant the conversions have always used.
constexpr float kMillimetresPerInch = 25.4f;
constexpr long double kMillionthsPerUnit = 1000000.0L;

// The current colour of the colour commands, unknown after a change of palette.
constexpr std::int32_t kColourSettingUnknown = -1;

// One integer parameter and its separator; a 32-bit value takes at most 11 characters.
constexpr std::size_t kParameterBytes = 12;
// The values of one command go out in pieces of this many, each written in one spool write.
constexpr std::size_t kParametersPerWrite = 16;

}  // namespace

int VectorResolution(PDEVOBJ devobj) noexcept {
  const DEVMODEW* devmode = devobj != nullptr ? devobj->pPublicDM : nullptr;
  if (devmode == nullptr || devmode->dmYResolution <= 0) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  return devmode->dmYResolution;
}

bool ToMillionths(double value, std::int32_t* millionths) noexcept {
  long double product = static_cast<long double>(value) * kMillionthsPerUnit;
  product += product < 0 ? -0.5L : 0.5L;
  const float stored = static_cast<float>(product);
  // 2^31 is exact as a float; anything from it up (or below -2^31) has no 32-bit value.
  constexpr float kLimit = 2147483648.0f;
  if (!(stored < kLimit && stored >= -kLimit)) return false;
  *millionths = static_cast<std::int32_t>(stored);
  return true;
}

float PixelsToMillimetres(float pixels, int resolution) noexcept {
  const float scaled = pixels * kMillimetresPerInch;
  return scaled / static_cast<float>(resolution);
}

bool WriteVector(PDEVOBJ devobj, const void* bytes, std::size_t length) noexcept {
  const RenderPdev* pdev = PdevOrRefuse(devobj);
  if (pdev == nullptr || !CanWriteSpool(devobj)) return false;
  if ((bytes == nullptr && length != 0) || length > std::numeric_limits<DWORD>::max()) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  if (pdev->inVectorMode != 1 && !EnsureVectorMode(devobj)) return false;
  WriteSpoolViaProcs(devobj, bytes, static_cast<DWORD>(length));
  return true;
}

bool WriteVectorCommand(PDEVOBJ devobj, const char (&mnemonic)[3],
                        std::span<const std::int32_t> values) noexcept {
  char command[2 + kParametersPerWrite * kParameterBytes + 1];
  command[0] = mnemonic[0];
  command[1] = mnemonic[1];
  std::size_t length = 2;
  std::size_t inPiece = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (inPiece == kParametersPerWrite) {
      if (!WriteVector(devobj, command, length)) return false;
      length = 0;
      inPiece = 0;
    }
    char* end = command + sizeof command;
    length =
        static_cast<std::size_t>(std::to_chars(command + length, end, values[i]).ptr - command);
    if (i + 1 < values.size()) command[length++] = kParameterSeparator;
    ++inPiece;
  }
  command[length++] = kCommandTerminator;
  return WriteVector(devobj, command, length);
}

bool WriteVectorFormatArgs(PDEVOBJ devobj, const char* pattern,
                           std::span<const CommandArg> args) noexcept {
  if (PdevOrRefuse(devobj) == nullptr) return false;
  if (pattern == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  char command[kVectorCommandBytes];
  bool cut = false;
  const std::size_t length = FormatCommand(command, sizeof command, pattern, args, &cut);
  // Half a command would swallow the parameters of the next one.
  if (cut) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  return WriteVector(devobj, command, length);
}

bool EnsureVectorMode(PDEVOBJ devobj) noexcept {
  RenderPdev* pdev = PdevOrRefuse(devobj);
  if (pdev == nullptr) return false;
  // The setup consumes the pending bits itself, and leaves them pending when it could not
  // start at all, so that the next write tries again rather than drawing without it.
  if (pdev->vectorSetupFlags != 0) return SetupVectorState(devobj);
  if (pdev->currentColourContext == kColourContextVector) return EnterVectorMode(devobj, false);
  if (!SelectPalette(devobj, kVectorPalette) || !EnterVectorMode(devobj, false)) return false;
  pdev->currentColourSetting = kColourSettingUnknown;
  pdev->currentColourContext = kColourContextVector;
  return true;
}

}  // namespace vq
