/*
 * Turns one numbered callback into at most one handler call. The dispatcher checks the PDEV and
 * both devmodes first, so its cases read them without further tests, and some cases add a
 * condition of their own before calling out. The helpers above it build or fetch a text, hand it
 * to WriteText with the spool writer that suits it, and drop the write result.
 */
#include "entry/CommandDispatcher.h"

#include <cstring>

#include "core/CallScope.h"
#include "core/HostServices.h"
#include "core/RenderPdev.h"
#include "devicecmd/Orientation.h"
#include "devicecmd/PaperCommands.h"
#include "jobcontrol/JobLevelCommands.h"
#include "jobcontrol/JobRetention.h"
#include "jobcontrol/JobStartHeader.h"
#include "jobcontrol/StorageNames.h"
#include "jobcontrol/UsageRecords.h"
#include "settings/FeatureQuery.h"
#include "settings/RenderDevmode.h"
#include "win32/heap.h"
#include "win32/strsafe.h"

namespace vq {
namespace {

// Size of both stack buffers below, terminating NUL included, so a text in them has at most 999
// characters.
constexpr size_t kPjlPieceSize = 1000;

// The planes line ends with a line feed alone, as the printer's PJL parser expects for it.
constexpr char kPlanesInUse[] = "@PJL SET PLANESINUSE=1";
constexpr char kLineFeed[] = "\n";

// These values must match the numbers that arrive as `callback`. 6, 7, 15 and 17 to 19 have no
// entry and end in the default case.
enum Callback : DWORD {
  kJobStart = 1,
  kOrientation = 2,
  kDeviceManagement = 3,
  kJobRetention = 4,
  kUserAndJobNames = 5,
  kManualDuplex = 8,
  kCustomPaper = 9,
  kUsage = 10,
  kMediaName = 11,
  kPlanesInUseAndPaper = 12,
  kContentOrientation = 13,
  kMultiPage = 14,
  kMediaWidthSensor = 16,
  kDuplex = 20,
};

// The terminating NUL is not sent, and an empty text causes no write call at all.
void WriteText(PDEVOBJ devobj, const char* text, DWORD (*write)(PDEVOBJ, const void*, DWORD)) {
  const size_t length = std::strlen(text);
  if (length != 0) write(devobj, text, static_cast<DWORD>(length));
}

void WriteDeviceManagement(PDEVOBJ devobj) {
  if (!FeatureOptionIs(devobj, u"VQBornOnDate", u"VQBOD")) return;
  char record[kPjlPieceSize] = {};
  if (!BuildDeviceManagementRecord(devobj, record, sizeof record)) return;
  // WriteText measures with strlen, so a NUL in the last byte keeps that scan inside the buffer
  // whatever the builder left there.
  record[sizeof record - 1] = 0;
  WriteText(devobj, record, WriteSpoolViaServices);
}

void RunJobRetention(PDEVOBJ devobj) {
  RefreshRetentionInputs(devobj);
  if (RetentionPossible(devobj->pOEMDM)) WriteRetentionLines(devobj);
}

void WriteUsage(PDEVOBJ devobj) {
  WCHAR option[kFeatureOptionUnits];
  if (!QueryFeatureOption(devobj, u"VQSendPJLUsageCmd", option)) return;
  char* record = BuildUsageRecord(devobj, option);
  if (record == nullptr) return;
  WriteText(devobj, record, WriteSpoolViaProcs);
  // The record is a LocalAlloc block that belongs to this function once returned, so it is freed
  // here after the write.
  LocalFree(record);
}

// The line is 22 characters plus the line feed, 23 bytes in all. It goes out before the paper
// commands, and still goes out when WriteCustomPaper decides to write nothing.
void WritePlanesInUseAndPaper(PDEVOBJ devobj) {
  char line[kPjlPieceSize] = {};
  StringCchCatA(line, sizeof line, kPlanesInUse);
  StringCchCatA(line, sizeof line, kLineFeed);
  WriteText(devobj, line, WriteSpoolViaServices);
  WriteCustomPaper(devobj);
}

}  // namespace

void CommandDispatcher(PDEVOBJ devobj, DWORD callback, DWORD, PDWORD) noexcept {
  CallScope scope;
  const RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr || devobj->pOEMDM == nullptr || devobj->pPublicDM == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return;
  }

  switch (callback) {
    case kJobStart:
      WriteJobStartHeader(devobj);
      break;
    case kOrientation:
      WriteOrientation(devobj);
      break;
    case kDeviceManagement:
      WriteDeviceManagement(devobj);
      break;
    case kJobRetention:
      RunJobRetention(devobj);
      break;
    case kUserAndJobNames:
      if (FeatureOptionIs(devobj, u"VQJobByJobOverride", u"JBJO")) WriteUserAndJobNames(devobj);
      break;
    case kManualDuplex:
      // Either source is enough: the setting in the private devmode or the flag kept in the PDEV.
      if (DevmodeInt32<devmode::kManualDuplexSetting>(devobj->pOEMDM) == 1 ||
          pdev->manualDuplexActive == 1) {
        WriteManualDuplex(devobj);
      }
      break;
    case kCustomPaper:
      WriteCustomPaper(devobj);
      break;
    case kUsage:
      WriteUsage(devobj);
      break;
    case kMediaName:
      WriteMediaName(devobj);
      break;
    case kPlanesInUseAndPaper:
      WritePlanesInUseAndPaper(devobj);
      break;
    case kContentOrientation:
      WriteContentOrientation(devobj);
      break;
    case kMultiPage:
      // Both flags must be exactly 1; any other value skips the command.
      if (pdev->speedMechAvailable == 1 && pdev->simplexNoManualDuplex == 1) {
        WriteMultiPage(devobj);
      }
      break;
    case kMediaWidthSensor:
      WriteMediaWidthSensor(devobj);
      break;
    case kDuplex:
      WriteDuplex(devobj);
      break;
    default:
      break;  // numbers the printer description does not use here
  }
}

}  // namespace vq
