/*
 * Answers the request by cleaning the stored user name in the private devmode, deciding whether
 * the dialog is due, and writing the outcome into the caller's record at fixed offsets. Filtering
 * comes first, because the name is read back from the devmode when the record is filled. The PDEV
 * remembers that the dialog was asked for, so a later request on the same PDEV gets a zero flag.
 * The numbering and manual-duplex fields are written independently of that decision.
 */
#include "jobcontrol/JobStorageRequest.h"

#include <string_view>

#include "ddi/escapes.h"
#include "jobcontrol/JobCounter.h"
#include "jobcontrol/PjlText.h"
#include "settings/KeywordTables.h"
#include "settings/PrinterData.h"
#include "settings/RenderDevmode.h"
#include "win32/heap.h"
#include "win32/strsafe.h"

namespace vq {
namespace {

namespace field = storage_request;

constexpr WCHAR kUntitled[] = u"UNTITLED";
constexpr WCHAR kShowDialogSetting[] = u"ShowJobStorageDlg";
constexpr size_t kNameUnits = devmode::kJobStorageNameUnits;
// The panel shows at most 16 characters of a name.
constexpr size_t kRecordNameChars = field::kNameUnits - 1;

void Put32(BYTE* record, size_t offset, std::int32_t value) {
  devmode_bytes::Store32(record + offset, static_cast<std::uint32_t>(value));
}

void PutName(BYTE* record, size_t offset, const WCHAR* name) {
  devmode_bytes::StoreText16(record + offset, field::kNameUnits, std::u16string_view(name),
                             kRecordNameChars);
}

// The entered user name made fit for the printer, in place: the dialog shows, and the retention
// lines later send, what the printer can carry.
void FilterStoredUserName(void* devmode, PCWSTR encoding) {
  WCHAR user[kNameUnits];
  GetDevmodeText16<devmode::kJobStorageUserName, kNameUnits>(devmode, user, kNameUnits);
  // The filter empties a name made up wholly of replaced characters: under a 7-bit encoding "é"
  // turns into "~" and then into nothing, so the default below takes over. An empty name skips the
  // filter and gets the default too.
  bool changed = user[0] != 0 && FilterPjlText(user, encoding);
  if (user[0] == 0) {
    StringCchCopyW(user, kNameUnits, kUntitled);
    changed = true;
  }
  if (changed) SetDevmodeText16<devmode::kJobStorageUserName, kNameUnits>(devmode, user);
}

// Whether the restricted user's preset asks for the dialog; no when it cannot be read.
bool ShowDialogSetting(HANDLE printer) {
  BYTE* value = nullptr;
  DWORD size = 0;
  if (!ReadUserPresetValue(printer, kShowDialogSetting, &value, &size)) return false;
  // An empty value or a zero first byte counts as no.
  const bool show = value != nullptr && size >= 1 && value[0] != 0;
  if (value != nullptr) LocalFree(value);
  return show;
}

}  // namespace

ULONG RequestJobStorage(BYTE* output, size_t outputSize, RenderPdev* pdev, void* devmode,
                        HANDLE printer) noexcept {
  if (output == nullptr || outputSize < kJobStorageRequestSize || pdev == nullptr ||
      devmode == nullptr) {
    return kEscapeError;
  }
  const PCWSTR encoding = KeywordAt(kPjlEncodingKeywords, pdev->pjlEncoding);
  FilterStoredUserName(devmode, encoding);
  const bool showSetting = ShowDialogSetting(printer);

  const std::int32_t mode = DevmodeInt32<devmode::kRetentionMode>(devmode);
  const std::int32_t numbering = DevmodeInt32<devmode::kJobNameNumbering>(devmode);
  const std::int32_t customJobName = DevmodeInt32<devmode::kUseCustomJobName>(devmode);
  bool showDialog = false;
  if (DevmodeInt32<devmode::kJobRetentionInstalled>(devmode) != 0) {
    // This does not depend on the dialog still being due, so a repeated request goes to the job
    // counter again. If the counter fails, both fields keep the caller's bytes.
    if (mode != 0 && numbering != 0 && customJobName == 0) {
      std::int32_t count = 0;
      if (AdvanceJobCounter(kJobCounterRestartForStorageRequest, &count)) {
        Put32(output, field::kJobNameNumbering, numbering);
        Put32(output, field::kJobCount, count);
      }
    }
    showDialog = pdev->storageRequestShown == 0 && mode != 0 && showSetting;
  }

  if (showDialog) {
    pdev->storageRequestShown = 1;
    Put32(output, field::kShowDialog, 1);
    Put32(output, field::kUseCustomJobName, customJobName);
    Put32(output, field::kJobStorageExtra, DevmodeInt32<devmode::kJobStorageExtra>(devmode));
    WCHAR name[kNameUnits];
    GetDevmodeText16<devmode::kJobStorageUserName, kNameUnits>(devmode, name, kNameUnits);
    PutName(output, field::kUserName, name);
    GetDevmodeText16<devmode::kJobStorageJobName, kNameUnits>(devmode, name, kNameUnits);
    PutName(output, field::kJobName, name);
    Put32(output, field::kPjlEncoding, pdev->pjlEncoding);
    if (DevmodeInt32<devmode::kDuplicateJobEnabled>(devmode) != 0) {
      Put32(output, field::kDuplicateJobOffered, 1);
      const std::int32_t append = DevmodeInt32<devmode::kDuplicateJobAppend>(devmode);
      // Any other stored value leaves the caller's bytes in this field.
      if (append == 0 || append == 1) Put32(output, field::kDuplicateJobAppend, append);
    }
  } else {
    Put32(output, field::kShowDialog, 0);
  }

  // With a nonzero modal flag the embedded record stays untouched. Otherwise its tail starts at
  // 100 + 1024 = 1124 and the 36 bytes end exactly at 1160, the size checked on entry; the two
  // path fields before it are not written.
  if (pdev->manualDuplexModal == 0) {
    const bool rotation = pdev->manualDuplexRotate != 0 && BackSideRotation(*pdev, devmode);
    FillManualDuplexRecordTail(output + field::kManualDuplexRecord, rotation, *pdev, devmode);
  }
  return 1;
}

}  // namespace vq
