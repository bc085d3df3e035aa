// The printer data that the printer's installation keeps in the spooler (form, media and
// letterhead lists behind their counts, custom size ranges, the restricted user's identifier)
// and the borderless-forms values of the registry, read for any paper and media of a job.
//
// Input: the paper (size, width and length, 2 bytes each), the media type (2 bytes), a byte of
// flags (bit 0: duplex, bit 1: the form name fills its whole field), then values, each a byte
// naming it (below), a byte of type and a byte of length before its bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzDevice.h"
#include "core/RenderPdev.h"
#include "settings/PrinterData.h"
#include "win32/spooler.h"

namespace vq::fuzz {
namespace {

constexpr std::array<const char*, 8> kDataNames = {
    "VQFormCount",
    "VQFORMINFOREGDATA",
    "VQCustomPaperSizeCount",
    "VQCustomPaperSizeDimensions",
    "VQMediaTypeCountRegKey",
    "VQMediaTypeInfoRegKey",
    "VQConstraintFormCount",
    "VQCONSTRAINTFORMINFOREGDATA",
};
constexpr std::array<DWORD, 4> kTypes = {REG_DWORD, REG_BINARY, REG_SZ, REG_MULTI_SZ};
constexpr char kBorderlessKey[] =
    "HKEY_LOCAL_MACHINE\\Software\\Corvane\\VQ Unidrv\\Borderless Forms";
constexpr char16_t kFormName[] = u"Letter";

void Run(const std::uint8_t* data, size_t size) {
  InputReader reader(data, size);
  DEVMODEW publicDevmode{};
  publicDevmode.dmSize = sizeof publicDevmode;
  publicDevmode.dmPaperSize = static_cast<short>(reader.Byte() | reader.Byte() << 8);
  publicDevmode.dmPaperWidth = static_cast<short>(reader.Byte() | reader.Byte() << 8);
  publicDevmode.dmPaperLength = static_cast<short>(reader.Byte() | reader.Byte() << 8);
  publicDevmode.dmMediaType = static_cast<DWORD>(reader.Byte() | reader.Byte() << 8);
  const std::uint8_t flags = reader.Byte();
  publicDevmode.dmDuplex = (flags & 1) != 0 ? DMDUP_VERTICAL : DMDUP_SIMPLEX;
  if ((flags & 2) != 0) {
    for (WCHAR& unit : publicDevmode.dmFormName) unit = u'L';
  } else {
    std::char_traits<char16_t>::copy(publicDevmode.dmFormName, kFormName, std::size(kFormName));
  }

  FuzzDevice device;
  PrinterSettings& printer = CurrentEnvironment().printer;
  while (true) {
    const std::uint8_t which = reader.Byte();
    const DWORD type = kTypes[reader.Byte() % kTypes.size()];
    StoredValue value{type, {}};
    for (std::uint8_t length = reader.Byte(); length > 0; --length) {
      value.data.push_back(reader.Byte());
    }
    if (which == 0) break;  // also the input's end
    const size_t index = (which - 1) % (kDataNames.size() + 2);
    if (index < kDataNames.size()) {
      printer.data[kDataNames[index]] = std::move(value);
    } else if (index == kDataNames.size()) {
      printer.dataEx["VQPresetRoot"]["VQRestrictedUserGuid"] = std::move(value);
    } else {
      CurrentEnvironment().registry[kBorderlessKey]["Letter"] = std::move(value);
    }
  }

  RenderPdev pdev{};
  pdev.alternateLetterhead = 1;
  std::vector<std::uint8_t> record(kRenderDevmodeSize, 0);
  SetDevmodeInt32<devmode::kManualDuplexCleared>(record.data(), 1);
  SetDevmodeInt16<devmode::kSavedDuplex>(record.data(), publicDevmode.dmDuplex);
  const HANDLE handle = MachinePrinterHandle();
  ApplyFormDuplexLimits(&pdev, record.data(), &publicDevmode, handle);
  ApplyMediaDuplexLimits(&pdev, record.data(), &publicDevmode, handle);
  ApplyLetterheadFormLimits(&pdev, &publicDevmode, handle);
  if (DevmodeInt32<devmode::kManualDuplexSetting>(record.data()) != pdev.manualDuplexActive) {
    Finding("devmode and PDEV disagree on manual duplex");
  }
  IsBorderlessForm(publicDevmode.dmFormName, CCHFORMNAME);

  BYTE* preset = nullptr;
  DWORD presetBytes = 0;
  if (ReadUserPresetValue(handle, u"ShowJobStorageDlg", &preset, &presetBytes)) {
    if (preset == nullptr && presetBytes != 0) Finding("preset bytes without a block");
    std::vector<std::uint8_t> copy(preset, preset + presetBytes);  // every byte is readable
    LocalFree(preset);
  } else if (preset != nullptr || presetBytes != 0) {
    Finding("failed preset read hands out a block");
  }
}

}  // namespace
}  // namespace vq::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  vq::fuzz::Run(data, size);
  return 0;
}
