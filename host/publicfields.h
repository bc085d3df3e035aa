// The public devmode's fields as job files and the host name them, each with the bit that says
// it is set.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "unidrv/devmode.h"

namespace vq::host {

struct PublicField {
  const char* key;
  SHORT DEVMODEW::*shortField;  // one of the two is set
  DWORD DEVMODEW::*dwordField;
  DWORD flag;
};

inline constexpr PublicField kPublicFields[] = {
    {"dmOrientation", &DEVMODEW::dmOrientation, nullptr, DM_ORIENTATION},
    {"dmPaperSize", &DEVMODEW::dmPaperSize, nullptr, DM_PAPERSIZE},
    {"dmPaperLength", &DEVMODEW::dmPaperLength, nullptr, DM_PAPERLENGTH},
    {"dmPaperWidth", &DEVMODEW::dmPaperWidth, nullptr, DM_PAPERWIDTH},
    {"dmCopies", &DEVMODEW::dmCopies, nullptr, DM_COPIES},
    {"dmDefaultSource", &DEVMODEW::dmDefaultSource, nullptr, DM_DEFAULTSOURCE},
    {"dmPrintQuality", &DEVMODEW::dmPrintQuality, nullptr, DM_PRINTQUALITY},
    {"dmColor", &DEVMODEW::dmColor, nullptr, DM_COLOR},
    {"dmDuplex", &DEVMODEW::dmDuplex, nullptr, DM_DUPLEX},
    {"dmYResolution", &DEVMODEW::dmYResolution, nullptr, DM_YRESOLUTION},
    {"dmTTOption", &DEVMODEW::dmTTOption, nullptr, DM_TTOPTION},
    {"dmCollate", &DEVMODEW::dmCollate, nullptr, DM_COLLATE},
    {"dmICMMethod", nullptr, &DEVMODEW::dmICMMethod, DM_ICMMETHOD},
    {"dmICMIntent", nullptr, &DEVMODEW::dmICMIntent, DM_ICMINTENT},
    {"dmMediaType", nullptr, &DEVMODEW::dmMediaType, DM_MEDIATYPE},
    {"dmDitherType", nullptr, &DEVMODEW::dmDitherType, DM_DITHERTYPE},
};

// The field of a key, or null.
inline const PublicField* FindPublicField(std::string_view key) {
  for (const auto& field : kPublicFields) {
    if (key == field.key) return &field;
  }
  return nullptr;
}

inline std::int64_t PublicFieldValue(const DEVMODEW& devmode, const PublicField& field) {
  if (field.shortField != nullptr) return devmode.*(field.shortField);
  return devmode.*(field.dwordField);
}

// Sets the field (cut to its width) and marks it set.
inline void SetPublicField(DEVMODEW& devmode, const PublicField& field, std::int64_t value) {
  if (field.shortField != nullptr) {
    devmode.*(field.shortField) = static_cast<SHORT>(value);
  } else {
    devmode.*(field.dwordField) = static_cast<DWORD>(value);
  }
  devmode.dmFields |= field.flag;
}

}  // namespace vq::host
