// A stored private devmode record as CONVERT and MERGE receive it from the settings user
// interface or an older driver: any bytes make a whole record of our own layout, written
// only inside the output buffer.
//
// Input: one byte of flags (bit 0: MERGE rather than CONVERT, bit 1: the host passes one
// buffer as input and output to CONVERT, bits 2-3: the public devmode's TrueType option), then the
// record.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzDevice.h"
#include "win32/spooler.h"

namespace vq::fuzz {
namespace {

void Run(const std::uint8_t* data, size_t size) {
  InputReader reader(data, size);
  const std::uint8_t flags = reader.Byte();
  std::vector<std::uint8_t> record = reader.Rest();

  FuzzDevice device;
  device.Create(kColorModeColour);

  // The host hands over a record as large as its header says (it keeps the record's size
  // beside it), and never less than the header; a claim beyond our own layout is read only
  // as far as our layout goes. The buffer is exactly as large as that, so a read past what
  // the host holds shows.
  std::uint32_t claimed = 0;
  for (size_t i = 0; i < 4 && i < record.size(); ++i)
    claimed |= std::uint32_t{record[i]} << (8 * i);
  const size_t held =
      std::max({record.size(), kDevmodeHeaderSize, std::min<size_t>(claimed, kRenderDevmodeSize)});
  record.resize(held, 0);

  DEVMODEW publicIn = device.job().devmode.publicDevmode;
  publicIn.dmTTOption = static_cast<short>((flags >> 2) & 3);
  DEVMODEW publicOut = publicIn;
  // MERGE finds the defaults in the output buffer, as the host leaves them there.
  std::vector<std::uint8_t> output(kRenderDevmodeSize, 0xAB);
  const DWORD mode = (flags & 1) != 0 ? OEMDM_MERGE : OEMDM_CONVERT;
  // Only CONVERT may find one buffer as input and output: MERGE finds the defaults in its
  // output, so its input is always another buffer.
  const bool shared =
      mode == OEMDM_CONVERT && (flags & 2) != 0 && record.size() >= kRenderDevmodeSize;

  OEMDMPARAM param{};
  param.cbSize = sizeof param;
  param.hPrinter = MachinePrinterHandle();
  param.hModule = reinterpret_cast<HANDLE>(std::uintptr_t{0x10000});
  param.pPublicDMIn = &publicIn;
  param.pPublicDMOut = &publicOut;
  param.pOEMDMIn = record.data();
  param.pOEMDMOut = shared ? record.data() : output.data();
  param.cbBufSize = kRenderDevmodeSize;
  if (mode == OEMDM_MERGE) {
    OEMDMPARAM defaults = param;
    defaults.pOEMDMOut = output.data();
    if (device.plugin()->DevMode(OEMDM_DEFAULT, &defaults) != S_OK) Finding("no defaults");
  }
  if (device.plugin()->DevMode(mode, &param) != S_OK) return;

  // The record made is ours: our size and signature in its header.
  const std::uint8_t* made = static_cast<const std::uint8_t*>(param.pOEMDMOut);
  if ((DevmodeUInt32<devmode::kSize>(made) != kRenderDevmodeSize ||
       DevmodeUInt32<devmode::kSignature>(made) != kDevmodeSignature)) {
    Finding("record made without our header");
  }
}

}  // namespace
}  // namespace vq::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  vq::fuzz::Run(data, size);
  return 0;
}
