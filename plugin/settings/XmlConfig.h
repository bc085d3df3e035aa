// The XML configuration file that the printer's installation ships in the driver directory:
// the printable-area margins of each paper size for margin emulation, and the reader of the
// document's feature switches.
#pragma once

#include <vector>

#include "unidrv/printoem.h"
#include "xml/XmlDocument.h"

namespace vq {

// An open configuration document. It is usable only when it loaded completely and names this
// plug-in among its software components; an unusable one answers no lookup.
class ConfigDocument {
 public:
  ConfigDocument() = default;
  ConfigDocument(const ConfigDocument&) = delete;
  ConfigDocument& operator=(const ConfigDocument&) = delete;
  bool usable() const { return usable_; }

 private:
  friend bool OpenConfigDocument(ConfigDocument& document, PCWSTR fullPath) noexcept;
  friend PWSTR LookupSwitchData(const ConfigDocument& document, PCWSTR featureName,
                                PCWSTR switchName, PCWSTR caseName) noexcept;
  XmlDocument xml_;
  std::vector<XmlNode> features_;
  bool usable_ = false;
};

// Opens the document at a platform path of the driver directory; false leaves it unusable.
bool OpenConfigDocument(ConfigDocument& document, PCWSTR fullPath) noexcept;

// The data of a switch's case: the feature named `featureName`, its switch named `switchName`,
// the case named `caseName` or else the switch's default case. Names compare without regard to
// letter case. A block of the local heap (the caller frees it with LocalFree) holding the
// NUL-terminated text; null when there is no such data or it is empty.
PWSTR LookupSwitchData(const ConfigDocument& document, PCWSTR featureName, PCWSTR switchName,
                       PCWSTR caseName) noexcept;

// Sets the GDIINFO's printable-area offset from the margins that the configuration file
// `fileName` (a plain file name of the driver directory ending in ".xml") gives for the
// public devmode's paper and orientation. False, with the GDIINFO untouched, for a missing
// argument, a name that is no such file name, a file that cannot be read, a paper without
// margins, or margins that are not numbers or leave nothing of the paper printable.
bool ReadXmlPaperMargins(PDEVOBJ devobj, const DEVMODEW* publicDevmode, GDIINFO* gdiInfo,
                         PCWSTR fileName) noexcept;

}  // namespace vq
