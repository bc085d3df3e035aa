/*
 * Turns the command line of a CUPS filter into a job that the host code can play.
 * ParseFilterArguments checks the arguments, JobDocument opens them as JobOptions (the option
 * string plus the PPD, if any), and a row of Add functions copies the choices into JSON objects
 * for the description's features and the devmode's public and private fields. MakeJob hands that
 * document to host::ParseJob, while RasterJobDocument derives a variant of it without page
 * arrangement. Input that cannot be honoured ends in a FilterError; an option value that is merely
 * unknown is usually passed over in favour of a default. Text from outside goes through ValidUtf8
 * before it enters the JSON, and is cut to length only after that.
 */
#include "cups/FilterJob.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <algorithm>

#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include "jobfile.h"
#include "ppd/PpdChoices.h"
#include "thismachine.h"

namespace vq::cups {
namespace {

using nlohmann::ordered_json;
using ppd::FindChoice;
using ppd::PpdChoice;

// Empty text is refused here, so callers need no separate check before converting the digits.
// Signs, spaces and a decimal point are refused too.
bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal number from `low` to `high`, or nothing.
std::optional<unsigned long> Decimal(std::string_view text, unsigned long low, unsigned long high) {
  // Ten digits at most keep std::stoull from overflowing, so it cannot throw here; the range check
  // then does the rest. The limit counts leading zeros: "0000000007" is 7, but the same with one
  // more zero is nothing.
  if (!AllDigits(text) || text.size() > 10) return std::nullopt;
  const unsigned long long value = std::stoull(std::string(text));
  if (value < low || value > high) return std::nullopt;
  return value;
}

// The first `limit` code points of valid UTF-8 text.
std::string CutCodePoints(const std::string& text, size_t limit) {
  // Bytes of the form 10xxxxxx continue a character and are not counted, so a cut falls only where
  // a character starts. With "aéb" (four bytes) and a limit of 2, the count reaches 2 at the b, at
  // byte 3, and the two-byte é stays whole.
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == limit) {
      return text.substr(0, i);
    }
  }
  return text;
}

// The job's options, parsed by libcups, and the PPD with the options marked on it.
class JobOptions {
 public:
  // An empty ppdPath means there is no PPD: ppd_ stays null, and Choice then reads the job's
  // options directly.
  JobOptions(const std::string& text, const std::string& ppdPath) {
    count_ = cupsParseOptions(text.c_str(), 0, &options_);
    if (ppdPath.empty()) return;
    ppd_ = ppdOpenFile(ppdPath.c_str());
    if (ppd_ == nullptr) {
      ppd_status_t status = ppdLastError(nullptr);
      // The destructor does not run for an object whose constructor throws, so the options are
      // freed here. The status is fetched before that.
      cupsFreeOptions(count_, options_);
      throw FilterError(std::string("the printer's PPD cannot be read: ") + ppdErrorString(status));
    }
    // Defaults go first so that the job's options replace them; in the other order the defaults
    // would undo the job's choices.
    ppdMarkDefaults(ppd_);
    cupsMarkOptions(ppd_, count_, options_);
  }
  ~JobOptions() {
    if (ppd_ != nullptr) ppdClose(ppd_);
    cupsFreeOptions(count_, options_);
  }
  // The object owns the option array and the open PPD, and a copy would free both a second time.
  JobOptions(const JobOptions&) = delete;
  JobOptions& operator=(const JobOptions&) = delete;

  // The option as the job gave it, or null when the job did not; PPD defaults do not show here.
  // The pointer leads into options_, so it is good only while this object lives.
  const char* Raw(std::string_view name) const {
    return cupsGetOption(std::string(name).c_str(), count_, options_);
  }

  // The choice of a PPD option: the one the PPD marks (its default unless the job chose
  // another), or without a PPD the option as the job gives it.
  std::optional<std::string> Choice(std::string_view keyword) const {
    if (ppd_ != nullptr) {
      const ppd_choice_t* c = ppdFindMarkedChoice(ppd_, std::string(keyword).c_str());
      // With a PPD an unmarked keyword yields nothing, without falling back to the raw option.
      if (c != nullptr) return std::string(c->choice);
      return std::nullopt;
    }
    if (const char* v = Raw(keyword)) return std::string(v);
    return std::nullopt;
  }

  // The value of a free-text option, as "Custom.TEXT", "{Param=TEXT}" or plain TEXT; nothing
  // for "None" or an absent option.
  std::optional<std::string> Text(std::string_view keyword, std::string_view param) const {
    const char* raw = Raw(keyword);
    if (raw == nullptr) return std::nullopt;
    std::string value = raw;
    // Only the prefix of seven characters goes, so "Custom.None" is the text "None" and a bare
    // "Custom." is an empty text, not an absent one. Callers have to expect the empty string.
    if (value.rfind("Custom.", 0) == 0) return value.substr(7);
    if (value.size() >= 2 && value.front() == '{' && value.back() == '}') {
      cups_option_t* inner = nullptr;
      // What stands between the braces is itself an option list: for the parameter Key, "{Key=12
      // Other=3}" gives "12". A list without the parameter gives nothing.
      const int n = cupsParseOptions(value.substr(1, value.size() - 2).c_str(), 0, &inner);
      const char* v = cupsGetOption(std::string(param).c_str(), n, inner);
      std::optional<std::string> result;
      // Copied into the result before the list that v points into is freed.
      if (v != nullptr) result = v;
      cupsFreeOptions(n, inner);
      return result;
    }
    if (value.empty() || value == "None") return std::nullopt;
    return value;
  }

  // The marked page size when it is a custom one: width and length in points. Throws
  // FilterError for a size outside the range the PPD gives custom sizes.
  std::optional<std::pair<float, float>> CustomPageSize() const {
    if (ppd_ == nullptr) return std::nullopt;
    // A null name asks libcups for the marked size, so this relies on the marking done in the
    // constructor.
    const ppd_size_t* size = ppdPageSize(ppd_, nullptr);
    if (size == nullptr || std::strncmp(size->name, "Custom", 6) != 0) return std::nullopt;
    const auto points = [](float v) { return std::to_string(std::lround(v)); };
    // Half a point either way is rounding, not another size.
    const auto outside = [](float v, float low, float high) {
      // Written as a negated "inside" test so that a NaN, for which every comparison is false,
      // counts as outside.
      return !(v >= low - 0.5f && v <= high + 0.5f);
    };
    if (outside(size->width, ppd_->custom_min[0], ppd_->custom_max[0]) ||
        outside(size->length, ppd_->custom_min[1], ppd_->custom_max[1])) {
      throw FilterError("the custom page size " + points(size->width) + " x " +
                        points(size->length) + " points is outside the printer's range of " +
                        points(ppd_->custom_min[0]) + " x " + points(ppd_->custom_min[1]) + " to " +
                        points(ppd_->custom_max[0]) + " x " + points(ppd_->custom_max[1]) +
                        " points");
    }
    return std::make_pair(size->width, size->length);
  }

 private:
  // count_ and options_ describe one array and go together into each libcups call.
  int count_ = 0;
  cups_option_t* options_ = nullptr;
  ppd_file_t* ppd_ = nullptr;
};

// Looks up the choice's name in one of the ppd tables. No choice and a choice the table lacks both
// give nothing, so callers keep their default in either case.
std::optional<PpdChoice> ChoiceIn(const JobOptions& options, std::string_view keyword,
                                  std::span<const PpdChoice> table) {
  const auto name = options.Choice(keyword);
  return name ? FindChoice(table, *name) : std::nullopt;
}

// "YYYY-MM-DDTHH:MM:SSZ" of a UNIX time.
std::string IsoTime(std::time_t time) {
  // gmtime_r fills a local struct instead of the static one that gmtime shares. The text takes 20
  // characters and its terminator, well within the buffer.
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Pages per sheet as the devmode's index counts them.
int PagesPerSheetIndex(const char* numberUp) {
  // Pairs of pages and index: "4" gives 3 and "16" gives 6. An absent option, text that is no
  // number and a count not listed, such as 8, all give 1, the same as one page per sheet.
  constexpr std::pair<int, int> kIndexes[] = {{2, 2}, {4, 3}, {6, 4}, {9, 5}, {16, 6}};
  if (numberUp == nullptr) return 1;
  const auto n = Decimal(numberUp, 1, 16);
  for (const auto& [pages, index] : kIndexes) {
    if (n && static_cast<int>(*n) == pages) return index;
  }
  return 1;
}

// These spellings match exactly, letter case included; null, for an option not given, is false.
bool IsTrue(const char* value) {
  return value != nullptr && (std::strcmp(value, "true") == 0 || std::strcmp(value, "True") == 0 ||
                              std::strcmp(value, "on") == 0 || std::strcmp(value, "yes") == 0);
}

// Writes over what the features already hold, so JobDocument has to copy the description's
// defaults in before calling it.
void AddFeatures(const JobOptions& options, ordered_json& features, ordered_json& publicFields) {
  for (const ppd::PpdFeature& feature : ppd::kDescriptionFeatures) {
    if (const auto c = ChoiceIn(options, feature.ppdKeyword, feature.choices)) {
      features[std::string(feature.featureKeyword)] = std::string(c->keyword);
    }
  }
  // Comes after the table loop so that a custom size replaces any PaperSize set there. The lengths
  // go from points to tenths of a millimetre: 612 points become 612 * 254 / 72 = 2159.
  if (const auto custom = options.CustomPageSize()) {
    features["PaperSize"] = std::string(ppd::kCustomPaperKeyword);
    publicFields["dmPaperWidth"] = std::lround(custom->first * 254.0 / 72.0);
    publicFields["dmPaperLength"] = std::lround(custom->second * 254.0 / 72.0);
  }
  if (IsTrue(options.Raw("collate"))) features["Collate"] = "ON";
  if (const auto c = ChoiceIn(options, ppd::kTextAsBlackKeyword, ppd::kTextAsBlack)) {
    features["TextAsBlack"] = std::string(c->keyword);
  }
  if (const auto c = ChoiceIn(options, ppd::kHardDiskKeyword, ppd::kHardDisk)) {
    features["PrinterHardDisk"] = std::string(c->keyword);
  }
}

// orientation-requested (IPP's enum; "landscape" is 4): 3 portrait, 4 landscape (turned a
// quarter counter-clockwise), 5 reverse landscape and 6 reverse portrait, the same turned by
// half a turn more. Nothing for any other value, which leaves the page's own orientation.
void AddOrientation(const JobOptions& options, ordered_json& features, ordered_json& publicFields,
                    ordered_json& privateFields) {
  // A valid orientation-requested wins, and "landscape" is looked at only without one. Value 6,
  // for example, sets PORTRAIT, dmOrientation 1 and rotateBy180 1; value 4 sets the landscape pair
  // and no rotation.
  std::optional<unsigned long> requested;
  if (const char* value = options.Raw("orientation-requested")) requested = Decimal(value, 3, 6);
  if (!requested && options.Raw("landscape") != nullptr) requested = 4;
  if (!requested) return;
  constexpr int kPortrait = 1, kLandscape = 2;
  const bool landscape = *requested == 4 || *requested == 5;
  features["Orientation"] = landscape ? "LANDSCAPE_CC90" : "PORTRAIT";
  publicFields["dmOrientation"] = landscape ? kLandscape : kPortrait;
  if (*requested == 5 || *requested == 6) privateFields["rotateBy180"] = 1;
}

// The IPP option print-color-mode comes before the PPD's colour model. A mode not named here, such
// as "auto", decides nothing and leaves the choice to the PPD, and after that to colour.
int ColourOf(const JobOptions& options) {
  if (const char* mode = options.Raw("print-color-mode")) {
    if (std::strcmp(mode, "monochrome") == 0 || std::strcmp(mode, "process-monochrome") == 0 ||
        std::strcmp(mode, "bi-level") == 0) {
      return DMCOLOR_MONOCHROME;
    }
    if (std::strcmp(mode, "color") == 0) return DMCOLOR_COLOR;
  }
  if (const auto c = ChoiceIn(options, ppd::kColorModelKeyword, ppd::kColorModels)) {
    return c->value;
  }
  return DMCOLOR_COLOR;
}

// Expects `user` to be the job's user, who stands in when no storage user is given. Nothing is
// written to `fields` until the hold key has passed both checks.
void AddRetention(const JobOptions& options, const std::string& user, ordered_json& fields) {
  const auto mode = ChoiceIn(options, ppd::kRetentionKeyword, ppd::kRetentionModes);
  const std::int32_t retention = mode ? mode->value : 0;
  const auto holdKey = options.Text(ppd::kHoldKeyKeyword, ppd::kHoldKeyParam);
  // The key releases a private job at the printer's panel, so it is checked here and never
  // repeated in a message.
  if (holdKey && (holdKey->size() > ppd::kHoldKeyDigits || !AllDigits(*holdKey))) {
    throw FilterError("the hold key must be one to four digits");
  }
  constexpr std::int32_t kPrivateJob = 2;
  if (retention == kPrivateJob && !holdKey) {
    throw FilterError("a private job needs a hold key (option VQHoldKey)");
  }
  fields["retentionMode"] = retention;
  if (holdKey) {
    fields["pinEnabled"] = 1;
    // The check above lets through only a short run of digits, so std::stoi can neither fail nor
    // overflow.
    fields["pin"] = std::stoi(*holdKey);
  }
  const auto storageUser = options.Text(ppd::kStorageUserKeyword, ppd::kStorageUserParam);
  fields["jobStorageUserName"] =
      CutCodePoints(ValidUtf8(storageUser ? *storageUser : user), ppd::kStorageNameMax);
  if (const auto name = options.Text(ppd::kStorageNameKeyword, ppd::kStorageNameParam)) {
    fields["jobStorageJobName"] = CutCodePoints(ValidUtf8(*name), ppd::kStorageNameMax);
    fields["useCustomJobName"] = 1;
  }
}

// Without a text no watermark field is set at all, not even the style. The empty test covers
// "Custom." with nothing after it.
void AddWatermark(const JobOptions& options, ordered_json& fields) {
  const auto text = options.Text(ppd::kWatermarkTextKeyword, ppd::kWatermarkTextParam);
  if (!text || text->empty()) return;
  fields["watermarkText"] = CutCodePoints(ValidUtf8(*text), ppd::kWatermarkTextMax);
  fields["watermarkEnabled"] = 1;
  fields["watermarkFontName"] = std::string(ppd::kWatermarkFace);
  if (const auto style = ChoiceIn(options, ppd::kWatermarkStyleKeyword, ppd::kWatermarkStyles)) {
    fields["watermarkStyle"] = style->value;
  }
}

}  // namespace

// Copies well-formed characters and puts U+FFFD in place of each byte that does not start one.
// Valid text comes out unchanged, bytes and all.
std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = byte(i);
    // The top bits of the first byte give the length: 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4.
    // A stray continuation byte or any other value gets 0, which fails below.
    size_t length = lead < 0x80         ? 1
                    : (lead >> 5) == 6  ? 2
                    : (lead >> 4) == 14 ? 3
                    : (lead >> 3) == 30 ? 4
                                        : 0;
    // The length is checked against the end of the text first, so the loop below never reads past
    // it.
    bool ok = length != 0 && i + length <= text.size();
    // The mask strips the length bits from the first byte. For C3 A9 it is 0x7F >> 2 = 0x1F,
    // leaving 3; the next byte adds six bits, and 3 << 6 | 0x29 is U+00E9.
    std::uint32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; ok && k < length; ++k) {
      ok = (byte(i + k) & 0xC0) == 0x80;
      cp = cp << 6 | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    constexpr std::uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // The minimum is indexed by length. C0 80 decodes to 0, below the 0x80 a two-byte form must
    // reach, so it is refused.
    ok = ok && cp >= kMinimum[length] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    if (ok) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out.append("\xEF\xBF\xBD");
      // Moves on by one byte only, so a valid character right after a broken start is still found.
      // The price is one replacement per bad byte: C0 80 becomes two.
      ++i;
    }
  }
  return out;
}

FilterArguments ParseFilterArguments(int argc, const char* const* argv) {
  // argc counts the program's name, so there are five arguments, or six with a file. Without one,
  // `file` keeps its initial value.
  if (argc != 6 && argc != 7) {
    throw FilterError("usage: vqrender-cups job-id user title copies options [file]");
  }
  FilterArguments arguments;
  const auto id = Decimal(argv[1], 0, 0xFFFFFFFFul);
  if (!id) throw FilterError("the job id must be a number");
  arguments.jobId = *id;
  arguments.user = ValidUtf8(argv[2]);
  arguments.title = ValidUtf8(argv[3]);
  const auto copies = Decimal(argv[4], 1, 9999);
  if (!copies) throw FilterError("the number of copies must be from 1 to 9999");
  arguments.copies = static_cast<int>(*copies);
  // Kept as it came, because libcups parses it later; the texts taken from it are cleaned one by
  // one where they are used.
  arguments.options = argv[5];
  if (argc == 7) arguments.file = argv[6];
  return arguments;
}

ordered_json JobDocument(const FilterArguments& arguments, const std::string& ppdPath,
                         std::time_t now) {
  const JobOptions options(arguments.options, ppdPath);

  // The description's features, except those the devmode selects (paper, tray, colour, ...):
  // the host selects them from the devmode fields set below, as for any job.
  const host::PrinterDescription description = host::DefaultPrinterDescription();
  ordered_json features = ordered_json::object();
  for (const auto& [keyword, option] : description.features) {
    // The lambda names its capture anew because C++17 does not let it capture a structured binding
    // directly.
    const bool selectedByDevmode =
        std::any_of(description.optionCommands.begin(), description.optionCommands.end(),
                    [&keyword = keyword](const host::FeatureCommands& f) {
                      return f.keyword == keyword && !f.devmodeField.empty();
                    });
    if (!selectedByDevmode) features[keyword] = option;
  }
  ordered_json publicFields = ordered_json::object();
  AddFeatures(options, features, publicFields);
  publicFields["dmCopies"] = arguments.copies;
  const int colour = ColourOf(options);
  // A monochrome job runs as on a monochrome printer (the colour mode follows dmColor), its
  // pages drawn by the host and sent as raster.
  publicFields["dmColor"] = colour;

  ordered_json privateFields = ordered_json::object();
  privateFields["pagesPerSheetIndex"] = PagesPerSheetIndex(options.Raw("number-up"));
  AddOrientation(options, features, publicFields, privateFields);
  AddRetention(options, arguments.user, privateFields);
  AddWatermark(options, privateFields);
  if (const auto c = ChoiceIn(options, ppd::kManualDuplexKeyword, ppd::kManualDuplex)) {
    privateFields["manualDuplexSetting"] = c->value;
  }

  std::time_t submitted = now;
  if (const char* created = options.Raw("time-at-creation")) {
    // A creation time that is no number or out of range is ignored, and the job counts as
    // submitted at `now`.
    if (const auto t = Decimal(created, 1, 0x7FFFFFFFul)) submitted = static_cast<std::time_t>(*t);
  }
  std::string machine = "\\\\";
  const char* host = options.Raw("job-originating-host-name");
  machine += ValidUtf8(host != nullptr && *host != 0 ? host : "localhost");

  // The initializer copies the three objects, so they must be complete by this point. A braced
  // list becomes a JSON object only while each entry is a pair that starts with a string; one
  // other entry would make it an array.
  ordered_json document = {
      {"format", 1},
      {"system", {{"userName", arguments.user}}},
      {"description", {{"features", features}}},
      {"devmode", {{"public", publicFields}, {"private", privateFields}}},
      {"job",
       {{"id", arguments.jobId},
        {"document", arguments.title},
        {"user", arguments.user},
        {"machine", machine},
        {"submitted", IsoTime(submitted)}}},
  };
  host::DescribeThisMachine(document);
  return document;
}

// Works on a copy, so the caller's document keeps its arrangement. The orientation is erased, not
// set to portrait, which leaves it unspecified, and index 1 means one page per sheet. Colour,
// copies, retention and watermark stay as they were.
ordered_json RasterJobDocument(const ordered_json& document) {
  ordered_json raster = document;
  raster["description"]["features"].erase("Orientation");
  auto& devmode = raster["devmode"];
  devmode["public"].erase("dmOrientation");
  devmode["private"].erase("rotateBy180");
  devmode["private"]["pagesPerSheetIndex"] = 1;
  return raster;
}

host::JobSpec MakeJob(const FilterArguments& arguments, const std::string& ppdPath,
                      std::time_t now) {
  host::JobSpec job = host::ParseJob(JobDocument(arguments, ppdPath, now),
                                     "CUPS job " + std::to_string(arguments.jobId), "/");
  // The job document carries no pages of its own, and the job is returned with an empty list
  // whatever the parser put there.
  job.pages.clear();
  return job;
}

}  // namespace vq::cups
