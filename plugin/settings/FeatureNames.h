// Every printer feature the plug-in reads, as data, for the tools that check a printer
// description: the feature's keyword and, where the plug-in compares the selected option with
// keywords of its own, the options it tells apart. Sorted by keyword (the host looks features
// up by their exact keyword).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "settings/KeywordTables.h"

namespace vq {

enum class FeatureOptions {
  Any,           // a value (a number, a name, a file) or only whether there is an option
  IgnoringCase,  // compared with `options` without regard to letter case
  Exact,         // looked up in a keyword table, letter case included
};

struct FeatureName {
  std::u16string_view keyword;
  FeatureOptions check;
  std::span<const PCWSTR> options;  // empty for FeatureOptions::Any
};

namespace feature_names {

// A switch reads its "TRUE"; "FALSE" is how a description says no.
inline constexpr PCWSTR kSwitch[] = {u"TRUE", u"FALSE"};
// An installable option of the printer.
inline constexpr PCWSTR kInstallable[] = {u"INSTALLED", u"NOTINSTALLED", u"TRUE", u"FALSE"};
inline constexpr PCWSTR kBornOnDate[] = {u"VQBOD"};
inline constexpr PCWSTR kGraphicsMode[] = {u"VQGL2MODE"};
inline constexpr PCWSTR kJobByJobOverride[] = {u"JBJO"};
inline constexpr PCWSTR kDialogModel[] = {u"Modal"};
inline constexpr PCWSTR kPageOrder[] = {u"OddPagesFirst"};
inline constexpr PCWSTR kPageRotate[] = {u"UserRotate"};
inline constexpr PCWSTR kTrueTypeAsBitmaps[] = {u"TTModeBitmap"};

}  // namespace feature_names

inline constexpr FeatureName kFeatureNames[] = {
    {u"ActualCustomRange", FeatureOptions::Any, {}},
    {u"AlternateLetterHead", FeatureOptions::IgnoringCase, feature_names::kSwitch},
    {u"DeviceIsMopier", FeatureOptions::IgnoringCase, feature_names::kInstallable},
    {u"DuplexUnit", FeatureOptions::IgnoringCase, feature_names::kInstallable},
    {u"GraphicsMode", FeatureOptions::IgnoringCase, feature_names::kGraphicsMode},
    {u"InstalledMemory", FeatureOptions::Any, {}},
    {u"JobRetention", FeatureOptions::IgnoringCase, feature_names::kInstallable},
    {u"ManualDuplex", FeatureOptions::IgnoringCase, feature_names::kInstallable},
    {u"Memory", FeatureOptions::Any, {}},
    {u"PrinterHardDisk", FeatureOptions::IgnoringCase, feature_names::kInstallable},
    {u"Stapling", FeatureOptions::Any, {}},
    {u"TTAsBitmapsSetting", FeatureOptions::IgnoringCase, feature_names::kTrueTypeAsBitmaps},
    {u"TextAsBlack", FeatureOptions::IgnoringCase, feature_names::kSwitch},
    {u"VQAutoDuplexScaling", FeatureOptions::IgnoringCase, feature_names::kSwitch},
    {u"VQBorderLessPhoto", FeatureOptions::Any, {}},
    {u"VQBornOnDate", FeatureOptions::IgnoringCase, feature_names::kBornOnDate},
    {u"VQColorMode", FeatureOptions::Exact, kColourModeKeywords},
    {u"VQEmulateKestrixMargins", FeatureOptions::IgnoringCase, feature_names::kSwitch},
    {u"VQEnableRAWSpooling", FeatureOptions::IgnoringCase, feature_names::kSwitch},
    {u"VQJobAccounting", FeatureOptions::Exact, kJobAccountingKeywords},
    {u"VQJobByJobOverride", FeatureOptions::IgnoringCase, feature_names::kJobByJobOverride},
    {u"VQManualDuplexDialogModel", FeatureOptions::IgnoringCase, feature_names::kDialogModel},
    {u"VQManualDuplexPageOrder", FeatureOptions::IgnoringCase, feature_names::kPageOrder},
    {u"VQManualDuplexPageRotate", FeatureOptions::IgnoringCase, feature_names::kPageRotate},
    {u"VQMapManualFeedToTray1", FeatureOptions::IgnoringCase, feature_names::kSwitch},
    {u"VQMaxResolution", FeatureOptions::Exact, kResolutionKeywords},
    {u"VQMediaWidthSensor", FeatureOptions::IgnoringCase, feature_names::kSwitch},
    {u"VQOrientRotate180", FeatureOptions::Any, {}},
    {u"VQOutputOrderReverseForDuplex", FeatureOptions::IgnoringCase, feature_names::kSwitch},
    {u"VQPDLType", FeatureOptions::Exact, kPdlKeywords},
    {u"VQPJLEncoding", FeatureOptions::Exact, kPjlEncodingKeywords},
    {u"VQPosterPrinting", FeatureOptions::IgnoringCase, feature_names::kSwitch},
    {u"VQPosterPrintingOption", FeatureOptions::Exact, kPosterKeywords},
    {u"VQPrinterCode", FeatureOptions::Exact, kModelKeywords},
    {u"VQSendPJLUsageCmd", FeatureOptions::Any, {}},
    {u"VQShiftMarginsForOrientRotate180", FeatureOptions::IgnoringCase, feature_names::kSwitch},
    {u"VQSmartDuplexOddPageJob", FeatureOptions::IgnoringCase, feature_names::kSwitch},
    {u"VQSmartDuplexSinglePageJob", FeatureOptions::IgnoringCase, feature_names::kSwitch},
    {u"VQSpeedMech", FeatureOptions::Any, {}},
    {u"VQSymmetricMargins", FeatureOptions::IgnoringCase, feature_names::kSwitch},
    {u"VQXMLFileUsed", FeatureOptions::Any, {}},
};

// The feature of that exact keyword, or null.
constexpr const FeatureName* FindFeatureName(std::u16string_view keyword) {
  for (const FeatureName& feature : kFeatureNames) {
    if (feature.keyword == keyword) return &feature;
  }
  return nullptr;
}

}  // namespace vq
