// The printer's options as the PPD names them and as the printer description and the devmode
// know them. The PPD writer and the filter read the same tables, so a choice the PPD offers is
// always one the filter understands.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vq::ppd {

// A PPD choice and what it stands for: the option keyword of the printer description's feature
// (for the features with option commands), or a value of a devmode field (the driver's own
// options), and the text a print dialog shows.
struct PpdChoice {
  std::string_view ppdName;
  std::string_view keyword;  // the description's option keyword, or empty
  std::int32_t value;        // the devmode value, where the option sets one
  std::string_view text;
};

// Features of the printer description whose options the PPD offers under its own keyword.
struct PpdFeature {
  std::string_view ppdKeyword;      // "PageSize", "InputSlot", ...
  std::string_view featureKeyword;  // "PaperSize", "InputSlot", ...
  std::string_view text;
  std::span<const PpdChoice> choices;
};

// Paper sizes by their standard PPD names. Adobe's "B5" is the JIS size the description has.
inline constexpr PpdChoice kPageSizes[] = {
    {"Letter", "LETTER", 1, "US Letter"},
    {"Legal", "LEGAL", 5, "US Legal"},
    {"Executive", "EXECUTIVE", 7, "Executive"},
    {"A4", "A4", 9, "A4"},
    {"A5", "A5", 11, "A5"},
    {"B5", "B5", 13, "B5 (JIS)"},
    {"Env10", "ENV_10", 20, "Envelope #10"},
    {"EnvDL", "ENV_DL", 27, "Envelope DL"},
    {"EnvC5", "ENV_C5", 28, "Envelope C5"},
    {"EnvISOB5", "ENV_B5", 34, "Envelope B5"},
    {"EnvMonarch", "ENV_MONARCH", 37, "Envelope Monarch"},
};
inline constexpr std::string_view kCustomPaperKeyword = "CUSTOMSIZE";

inline constexpr PpdChoice kInputSlots[] = {
    {"Auto", "AUTOSELECT", 7, "Automatic"},
    {"Manual", "MANUALFEED", 4, "Manual Feed"},
    {"Envelope", "ENVFEEDER", 5, "Envelope Feeder"},
    {"Tray1", "TRAY1", 257, "Tray 1"},
    {"Tray2", "TRAY2", 258, "Tray 2"},
    {"Tray3", "TRAY3", 259, "Tray 3"},
};
inline constexpr PpdChoice kResolutions[] = {
    {"300dpi", "300DPI", 300, "300 dpi"},
    {"600dpi", "600DPI", 600, "600 dpi"},
    {"1200dpi", "1200DPI", 1200, "1200 dpi"},
};
inline constexpr PpdChoice kDuplexModes[] = {
    {"None", "NONE", 1, "Off"},
    {"DuplexNoTumble", "VERTICAL", 2, "Long Edge"},
    {"DuplexTumble", "HORIZONTAL", 3, "Short Edge"},
};
inline constexpr PpdChoice kMediaTypes[] = {
    {"Plain", "PLAIN", 257, "Plain"},
    {"Preprinted", "PREPRINTED", 258, "Preprinted"},
    {"Letterhead", "LETTERHEAD", 259, "Letterhead"},
    {"Transparency", "TRANSPARENCY", 260, "Transparency"},
    {"Labels", "LABELS", 261, "Labels"},
    {"Cardstock", "CARDSTOCK", 262, "Cardstock"},
};
inline constexpr PpdChoice kCollation[] = {
    {"False", "OFF", 0, "Off"},
    {"True", "ON", 1, "On"},
};

inline constexpr PpdFeature kDescriptionFeatures[] = {
    {"PageSize", "PaperSize", "Media Size", kPageSizes},
    {"InputSlot", "InputSlot", "Media Source", kInputSlots},
    {"Resolution", "Resolution", "Resolution", kResolutions},
    {"Duplex", "Duplex", "2-Sided Printing", kDuplexModes},
    {"MediaType", "MediaType", "Media Type", kMediaTypes},
    {"Collate", "Collate", "Collate", kCollation},
};

// The colour model: the devmode's dmColor.
inline constexpr PpdChoice kColorModels[] = {
    {"RGB", "", 2, "Color"},
    {"Gray", "", 1, "Grayscale"},
};

// The driver's own options, as devmode values or printer features.
inline constexpr PpdChoice kRetentionModes[] = {
    {"Off", "", 0, "Off"},
    {"ProofAndHold", "", 1, "Proof and Hold"},
    {"PrivateJob", "", 2, "Private Job"},
    {"QuickCopy", "", 3, "Quick Copy"},
    {"StoredJob", "", 4, "Stored Job"},
};
inline constexpr PpdChoice kWatermarkStyles[] = {
    {"Regular", "", 0, "Regular"},
    {"Bold", "", 1, "Bold"},
    {"Italic", "", 2, "Italic"},
    {"BoldItalic", "", 3, "Bold Italic"},
};
// Boolean options: the printer feature's option keyword for each.
inline constexpr PpdChoice kTextAsBlack[] = {
    {"False", "FALSE", 0, "Off"},
    {"True", "TRUE", 1, "On"},
};
inline constexpr PpdChoice kManualDuplex[] = {
    {"False", "", 0, "Off"},
    {"True", "", 1, "On"},
};
inline constexpr PpdChoice kHardDisk[] = {
    {"True", "INSTALLED", 1, "Installed"},
    {"False", "NOTINSTALLED", 0, "Not Installed"},
};

// PPD keywords of the driver's own options.
inline constexpr std::string_view kColorModelKeyword = "ColorModel";
inline constexpr std::string_view kRetentionKeyword = "VQJobRetention";
inline constexpr std::string_view kHoldKeyKeyword = "VQHoldKey";
inline constexpr std::string_view kStorageUserKeyword = "VQJobStorageUser";
inline constexpr std::string_view kStorageNameKeyword = "VQJobStorageName";
inline constexpr std::string_view kWatermarkTextKeyword = "VQWatermarkText";
inline constexpr std::string_view kWatermarkStyleKeyword = "VQWatermarkStyle";
inline constexpr std::string_view kTextAsBlackKeyword = "VQTextAsBlack";
inline constexpr std::string_view kManualDuplexKeyword = "VQManualDuplex";
inline constexpr std::string_view kHardDiskKeyword = "VQPrinterHardDisk";

// The custom parameter of each free-text option, and the longest value it takes.
inline constexpr std::string_view kHoldKeyParam = "HoldKey";
inline constexpr std::string_view kStorageUserParam = "UserName";
inline constexpr std::string_view kStorageNameParam = "JobName";
inline constexpr std::string_view kWatermarkTextParam = "Text";
inline constexpr size_t kHoldKeyDigits = 4;
inline constexpr size_t kStorageNameMax = 16;
inline constexpr size_t kWatermarkTextMax = 127;

inline std::optional<PpdChoice> FindChoice(std::span<const PpdChoice> choices,
                                           std::string_view ppdName) {
  for (const PpdChoice& choice : choices) {
    if (choice.ppdName == ppdName) return choice;
  }
  return std::nullopt;
}

}  // namespace vq::ppd
