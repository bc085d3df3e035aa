// The printer's options as the PPD names them, as IPP names them, and as the printer
// description and the devmode know them. The PPD writer, the filter and the printer
// application read the same tables, so a choice the PPD or the printer's IPP attributes offer
// is always one the job path understands.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vq::ppd {

// A PPD choice and what it stands for: the option keyword of the printer description's feature
// (for the features with option commands), or a value of a devmode field (the driver's own
// options), the text a print dialog shows, and the IPP keyword of the same choice (a PWG media
// name, a media source, a sides value, ...), empty where IPP has no such attribute.
struct PpdChoice {
  std::string_view ppdName;
  std::string_view keyword;  // the description's option keyword, or empty
  std::int32_t value;        // the devmode value, where the option sets one
  std::string_view text;
  std::string_view ipp;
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
    {"Letter", "LETTER", 1, "US Letter", "na_letter_8.5x11in"},
    {"Legal", "LEGAL", 5, "US Legal", "na_legal_8.5x14in"},
    {"Executive", "EXECUTIVE", 7, "Executive", "na_executive_7.25x10.5in"},
    {"A4", "A4", 9, "A4", "iso_a4_210x297mm"},
    {"A5", "A5", 11, "A5", "iso_a5_148x210mm"},
    {"B5", "B5", 13, "B5 (JIS)", "jis_b5_182x257mm"},
    {"Env10", "ENV_10", 20, "Envelope #10", "na_number-10_4.125x9.5in"},
    {"EnvDL", "ENV_DL", 27, "Envelope DL", "iso_dl_110x220mm"},
    {"EnvC5", "ENV_C5", 28, "Envelope C5", "iso_c5_162x229mm"},
    {"EnvISOB5", "ENV_B5", 34, "Envelope B5", "iso_b5_176x250mm"},
    {"EnvMonarch", "ENV_MONARCH", 37, "Envelope Monarch", "na_monarch_3.875x7.5in"},
};
inline constexpr std::string_view kCustomPaperKeyword = "CUSTOMSIZE";

inline constexpr PpdChoice kInputSlots[] = {
    {"Auto", "AUTOSELECT", 7, "Automatic", "auto"},
    {"Manual", "MANUALFEED", 4, "Manual Feed", "manual"},
    {"Envelope", "ENVFEEDER", 5, "Envelope Feeder", "envelope"},
    {"Tray1", "TRAY1", 257, "Tray 1", "tray-1"},
    {"Tray2", "TRAY2", 258, "Tray 2", "tray-2"},
    {"Tray3", "TRAY3", 259, "Tray 3", "tray-3"},
};
inline constexpr PpdChoice kResolutions[] = {
    {"300dpi", "300DPI", 300, "300 dpi", "300dpi"},
    {"600dpi", "600DPI", 600, "600 dpi", "600dpi"},
    {"1200dpi", "1200DPI", 1200, "1200 dpi", "1200dpi"},
};
inline constexpr PpdChoice kDuplexModes[] = {
    {"None", "NONE", 1, "Off", "one-sided"},
    {"DuplexNoTumble", "VERTICAL", 2, "Long Edge", "two-sided-long-edge"},
    {"DuplexTumble", "HORIZONTAL", 3, "Short Edge", "two-sided-short-edge"},
};
inline constexpr PpdChoice kMediaTypes[] = {
    {"Plain", "PLAIN", 257, "Plain", "stationery"},
    {"Preprinted", "PREPRINTED", 258, "Preprinted", "stationery-preprinted"},
    {"Letterhead", "LETTERHEAD", 259, "Letterhead", "stationery-letterhead"},
    {"Transparency", "TRANSPARENCY", 260, "Transparency", "transparency"},
    {"Labels", "LABELS", 261, "Labels", "labels"},
    {"Cardstock", "CARDSTOCK", 262, "Cardstock", "cardstock"},
};
inline constexpr PpdChoice kCollation[] = {
    {"False", "OFF", 0, "Off", ""},
    {"True", "ON", 1, "On", ""},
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
    {"RGB", "", 2, "Color", "color"},
    {"Gray", "", 1, "Grayscale", "monochrome"},
};

// The driver's own options, as devmode values or printer features.
inline constexpr PpdChoice kRetentionModes[] = {
    {"Off", "", 0, "Off", "off"},
    {"ProofAndHold", "", 1, "Proof and Hold", "proof-and-hold"},
    {"PrivateJob", "", 2, "Private Job", "private-job"},
    {"QuickCopy", "", 3, "Quick Copy", "quick-copy"},
    {"StoredJob", "", 4, "Stored Job", "stored-job"},
};
inline constexpr PpdChoice kWatermarkStyles[] = {
    {"Regular", "", 0, "Regular", "regular"},
    {"Bold", "", 1, "Bold", "bold"},
    {"Italic", "", 2, "Italic", "italic"},
    {"BoldItalic", "", 3, "Bold Italic", "bold-italic"},
};
// Boolean options: the printer feature's option keyword for each.
inline constexpr PpdChoice kTextAsBlack[] = {
    {"False", "FALSE", 0, "Off", "false"},
    {"True", "TRUE", 1, "On", "true"},
};
inline constexpr PpdChoice kManualDuplex[] = {
    {"False", "", 0, "Off", "false"},
    {"True", "", 1, "On", "true"},
};
// The printer's hard disk, which job retention needs; the printer is taken to have one unless
// its installation says otherwise.
inline constexpr std::string_view kHardDiskDefault = "True";
inline constexpr PpdChoice kHardDisk[] = {
    {"True", "INSTALLED", 1, "Installed", "true"},
    {"False", "NOTINSTALLED", 0, "Not Installed", "false"},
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
// The face a watermark is drawn in, which the job names as the driver's user interface would:
// the plug-in draws none without one. The build installs it.
inline constexpr std::string_view kWatermarkFace = "DejaVu Sans";

// The IPP attributes of the driver's own options, as the printer application offers them.
inline constexpr std::string_view kRetentionAttribute = "vq-job-retention";
inline constexpr std::string_view kHoldKeyAttribute = "vq-hold-key";
inline constexpr std::string_view kStorageUserAttribute = "vq-job-storage-user";
inline constexpr std::string_view kStorageNameAttribute = "vq-job-storage-name";

inline std::optional<PpdChoice> FindIppChoice(std::span<const PpdChoice> choices,
                                              std::string_view ipp) {
  for (const PpdChoice& choice : choices) {
    if (!choice.ipp.empty() && choice.ipp == ipp) return choice;
  }
  return std::nullopt;
}

inline std::optional<PpdChoice> FindChoice(std::span<const PpdChoice> choices,
                                           std::string_view ppdName) {
  for (const PpdChoice& choice : choices) {
    if (choice.ppdName == ppdName) return choice;
  }
  return std::nullopt;
}

}  // namespace vq::ppd
