/*
 * Builds the text of a PPD from a printer description and the fixed choice tables. MakePpd appends
 * to one PpdText buffer from top to bottom: header, installable options, the description's
 * features, then the driver's own options. For a described feature, OfferedChoices filters the
 * table and DefaultChoice picks the default; page sizes go on to WritePageSizes, since they also
 * need dimensions, margins and a custom range. These lookups stand outside the unnamed namespace
 * because the printer application calls them too. Sizes stay unrounded doubles in points until
 * Number writes them.
 */
#include "ppd/PpdWriter.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>

#include "featureoptions.h"
#include "ppd/PpdChoices.h"

namespace vq::ppd {
namespace {

// Points from tenths of a millimetre and from device pixels, rounded to a hundredth.
double PointsFromTenthsMm(LONG tenths) { return tenths * 72.0 / 254.0; }
// A resolution of zero or less counts as 600, which also keeps the division defined: 100 pixels at
// 600 dpi are 12 points.
double PointsFromPixels(LONG pixels, LONG resolution) {
  return pixels * 72.0 / (resolution > 0 ? resolution : 600);
}

// Two decimals are always printed first, so stripping zeros stops at the point at the latest: 612
// goes "612.00", "612.", "612". Without the point, a value such as 100 would shrink to "1". A
// width of 2100 tenths of a millimetre comes out as "595.28".
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  std::string s = text;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// Collects the file as one growing string. Arguments are written as given, without quoting or
// escaping, so they must not hold characters that end a PPD keyword, translation or quoted value.
// Callers pair each OpenUi with a CloseUi of the same keyword.
class PpdText {
 public:
  void Line(std::string_view line) {
    text_.append(line);
    text_.append("\n");
  }
  // `defaultChoice` is not checked against the choices that follow; the caller has to pass a name
  // it also writes with Choice.
  void OpenUi(std::string_view keyword, std::string_view text, std::string_view type, int order,
              std::string_view defaultChoice) {
    Line("*OpenUI *" + std::string(keyword) + "/" + std::string(text) + ": " + std::string(type));
    Line("*OrderDependency: " + std::to_string(order) + " AnySetup *" + std::string(keyword));
    Line("*Default" + std::string(keyword) + ": " + std::string(defaultChoice));
  }
  void Choice(std::string_view keyword, std::string_view name, std::string_view text,
              std::string_view code) {
    Line("*" + std::string(keyword) + " " + std::string(name) + "/" + std::string(text) + ": \"" +
         std::string(code) + "\"");
  }
  void CloseUi(std::string_view keyword) { Line("*CloseUI: *" + std::string(keyword)); }
  // Writes the whole block with empty code for every choice: the selection reaches the job path by
  // its option name, not through PostScript.
  void Choices(std::string_view keyword, std::string_view text, int order,
               std::string_view defaultChoice, std::span<const PpdChoice> choices,
               std::string_view type = "PickOne") {
    OpenUi(keyword, text, type, order, defaultChoice);
    for (const PpdChoice& c : choices) Choice(keyword, c.ppdName, c.text, "");
    CloseUi(keyword);
  }
  // A free-text option: "None" or the custom value, of `kind` ("string" or "passcode").
  void TextOption(std::string_view keyword, std::string_view text, int order,
                  std::string_view param, std::string_view kind, size_t maxLength) {
    // The block itself offers nothing but "None"; the custom value is declared by the two lines
    // after it is closed.
    OpenUi(keyword, text, "PickOne", order, "None");
    Choice(keyword, "None", "None", "");
    CloseUi(keyword);
    Line("*Custom" + std::string(keyword) + " True/" + std::string(text) + ": \"\"");
    // The fields after the colon are the parameter's position, its type, and its shortest and
    // longest length. The hold key gives "1 passcode 1 4": one to four digits.
    Line("*ParamCustom" + std::string(keyword) + " " + std::string(param) + "/" +
         std::string(text) + ": 1 " + std::string(kind) + " 1 " + std::to_string(maxLength));
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace

// The result points into `description`, so it is valid only while the description lives and its
// option commands stay unchanged. Keywords are compared exactly, case included.
const host::FeatureCommands* FindFeature(const host::PrinterDescription& description,
                                         std::string_view keyword) {
  for (const auto& feature : description.optionCommands) {
    if (feature.keyword == keyword) return &feature;
  }
  return nullptr;
}

// The PPD name of the description's default option of a feature, or the first choice.
std::string_view DefaultChoice(const host::PrinterDescription& description,
                               const PpdFeature& feature) {
  // A missing feature and a default the table does not know both fall through to the table's first
  // entry, "Letter" for paper sizes. That needs a table with at least one choice.
  if (const auto* f = FindFeature(description, feature.featureKeyword)) {
    for (const PpdChoice& c : feature.choices) {
      if (c.keyword == f->defaultOption) return c.ppdName;
    }
  }
  return feature.choices.front().ppdName;
}

// The choices of a feature that the description offers, in the table's order.
std::vector<PpdChoice> OfferedChoices(const host::PrinterDescription& description,
                                      const PpdFeature& feature) {
  std::vector<PpdChoice> offered;
  const auto* f = FindFeature(description, feature.featureKeyword);
  // An empty result makes MakePpd leave the feature out of the file.
  if (f == nullptr) return offered;
  for (const PpdChoice& c : feature.choices) {
    // Options the description has but the table lacks are dropped, and a keyword repeated among
    // the options still yields one choice.
    if (std::any_of(f->options.begin(), f->options.end(),
                    [&](const host::FeatureOption& o) { return o.keyword == c.keyword; })) {
      offered.push_back(c);
    }
  }
  return offered;
}

namespace {

// The views refer to the static kPageSizes table, so they outlive the boxes.
struct PaperBox {
  std::string_view name;
  std::string_view text;
  double width, length;  // points
};

void WritePageSizes(PpdText& ppd, const host::PrinterDescription& description,
                    std::string_view defaultName) {
  std::vector<PaperBox> papers;
  if (const auto* f = FindFeature(description, "PaperSize")) {
    for (const PpdChoice& c : kPageSizes) {
      for (const auto& o : f->options) {
        // A size without both dimensions is skipped, as neither a page size nor an imageable area
        // could be written for it.
        if (o.keyword == c.keyword && o.paperWidth > 0 && o.paperLength > 0) {
          papers.push_back({c.ppdName, c.text, PointsFromTenthsMm(o.paperWidth),
                            PointsFromTenthsMm(o.paperLength)});
        }
      }
    }
  }
  const host::Margins& m = description.margins;
  const LONG dpi = description.resolution;
  const double left = PointsFromPixels(m.left, dpi), right = PointsFromPixels(m.right, dpi);
  const double top = PointsFromPixels(m.top, dpi), bottom = PointsFromPixels(m.bottom, dpi);
  const std::string def(defaultName);

  ppd.OpenUi("PageSize", "Media Size", "PickOne", 10, defaultName);
  for (const PaperBox& p : papers) {
    ppd.Choice("PageSize", p.name, p.text,
               "<</PageSize[" + Number(p.width) + " " + Number(p.length) +
                   "]/ImageableArea null>>setpagedevice");
  }
  ppd.CloseUi("PageSize");
  ppd.OpenUi("PageRegion", "Media Size", "PickOne", 10, defaultName);
  for (const PaperBox& p : papers) {
    ppd.Choice("PageRegion", p.name, p.text,
               "<</PageSize[" + Number(p.width) + " " + Number(p.length) +
                   "]/ImageableArea null>>setpagedevice");
  }
  ppd.CloseUi("PageRegion");
  ppd.Line("*DefaultImageableArea: " + def);
  for (const PaperBox& p : papers) {
    // The corners are lower left, then upper right, measured from the sheet's lower left corner.
    // An A4 sheet of 595.28 by 841.89 points with 12 point margins gives "12 12 583.28 829.89".
    ppd.Line("*ImageableArea " + std::string(p.name) + "/" + std::string(p.text) + ": \"" +
             Number(left) + " " + Number(bottom) + " " + Number(p.width - right) + " " +
             Number(p.length - top) + "\"");
  }
  ppd.Line("*DefaultPaperDimension: " + def);
  for (const PaperBox& p : papers) {
    ppd.Line("*PaperDimension " + std::string(p.name) + "/" + std::string(p.text) + ": \"" +
             Number(p.width) + " " + Number(p.length) + "\"");
  }

  // Custom sizes up to the printer's custom range (without one, the largest paper it takes),
  // down to a 3 x 5 inch card.
  if (FindFeature(description, "PaperSize") == nullptr || papers.empty()) return;
  // Width and length are maximised separately, so they may come from different papers: with Letter
  // and A4 the limits are 612 (Letter's width) and 841.89 (A4's length).
  double maxWidth = 0, maxLength = 0;
  for (const PaperBox& p : papers) {
    maxWidth = std::max(maxWidth, p.width);
    maxLength = std::max(maxLength, p.length);
  }
  // The range replaces the limits found above, even when it is smaller. It is in thousandths of a
  // millimetre: 215900 becomes 612 points.
  if (const auto range = host::CustomRangeOf(description)) {
    maxWidth = range->width * 72.0 / 25400.0;
    maxLength = range->length * 72.0 / 25400.0;
  }
  ppd.Line("*VariablePaperSize: True");
  // The order here is left, bottom, right, top.
  ppd.Line("*HWMargins: " + Number(left) + " " + Number(bottom) + " " + Number(right) + " " +
           Number(top));
  ppd.Line("*MaxMediaWidth: \"" + Number(maxWidth) + "\"");
  ppd.Line("*MaxMediaHeight: \"" + Number(maxLength) + "\"");
  // The five parameters lie on the stack in the order numbered below. The three pops drop
  // orientation and both offsets, leaving width and height; "5 -2 roll" then lifts those two over
  // the dictionary mark, the key and the array mark, into the brackets. Renumbering the parameters
  // would break this.
  ppd.Line(
      "*CustomPageSize True: \"pop pop pop <</PageSize[5 -2 roll]/ImageableArea "
      "null>>setpagedevice\"");
  // The lower limits are 3 and 5 inches at 72 points each.
  ppd.Line("*ParamCustomPageSize Width: 1 points 216 " + Number(maxWidth));
  ppd.Line("*ParamCustomPageSize Height: 2 points 360 " + Number(maxLength));
  ppd.Line("*ParamCustomPageSize WidthOffset: 3 points 0 0");
  ppd.Line("*ParamCustomPageSize HeightOffset: 4 points 0 0");
  ppd.Line("*ParamCustomPageSize Orientation: 5 int 0 0");
}

}  // namespace

std::string MakePpd(const host::PrinterDescription& description, std::string_view version) {
  PpdText ppd;
  const std::string v(version);
  ppd.Line("*PPD-Adobe: \"4.3\"");
  ppd.Line("*% The VQ colour laser printer, printed through the vqrender plug-in.");
  ppd.Line("*FormatVersion: \"4.3\"");
  ppd.Line("*FileVersion: \"" + v + "\"");
  ppd.Line("*LanguageVersion: English");
  ppd.Line("*LanguageEncoding: ISOLatin1");
  ppd.Line("*PCFileName: \"VQCOLOR.PPD\"");
  ppd.Line("*Manufacturer: \"VQ\"");
  ppd.Line("*Product: \"(VQ Color Laser)\"");
  ppd.Line("*ModelName: \"VQ Color Laser\"");
  ppd.Line("*ShortNickName: \"VQ Color Laser\"");
  ppd.Line("*NickName: \"VQ Color Laser, vqrender " + v + "\"");
  ppd.Line("*PSVersion: \"(3010.000) 0\"");
  ppd.Line("*LanguageLevel: \"3\"");
  ppd.Line("*ColorDevice: True");
  ppd.Line("*DefaultColorSpace: RGB");
  ppd.Line("*FileSystem: False");
  ppd.Line("*Throughput: \"20\"");
  ppd.Line("*LandscapeOrientation: Plus90");
  ppd.Line("*TTRasterizer: Type42");
  // The printer makes the copies itself, from the copies command of the job.
  ppd.Line("*cupsManualCopies: False");
  // The fields are source type, destination type, cost and filter program; PDF and raster both go
  // to the same filter at equal cost.
  ppd.Line("*cupsFilter2: \"application/pdf application/vnd.cups-pcl 0 " +
           std::string(kFilterName) + "\"");
  ppd.Line("*cupsFilter2: \"application/vnd.cups-raster application/vnd.cups-pcl 0 " +
           std::string(kFilterName) + "\"");

  ppd.Line("*OpenGroup: InstallableOptions/Installable Options");
  ppd.Choices(kHardDiskKeyword, "Hard Disk", 5, kHardDiskDefault, kHardDisk, "Boolean");
  ppd.Line("*CloseGroup: InstallableOptions");

  ppd.Line("*OpenGroup: General/General");
  for (const PpdFeature& feature : kDescriptionFeatures) {
    const std::vector<PpdChoice> offered = OfferedChoices(description, feature);
    if (offered.empty()) continue;
    const std::string_view def = DefaultChoice(description, feature);
    // WritePageSizes opens and closes its own blocks, so the generic code below must not run for
    // this feature.
    if (feature.ppdKeyword == "PageSize") {
      WritePageSizes(ppd, description, def);
      continue;
    }
    const bool boolean = feature.ppdKeyword == "Collate";
    ppd.OpenUi(feature.ppdKeyword, feature.text, boolean ? "Boolean" : "PickOne", 20, def);
    for (const PpdChoice& c : offered) {
      // Stays empty for trays, media types and collation, which are chosen by name alone.
      std::string code;
      if (feature.ppdKeyword == "Resolution") {
        code = "<</HWResolution[" + std::to_string(c.value) + " " + std::to_string(c.value) +
               "]>>setpagedevice";
      } else if (feature.ppdKeyword == "Duplex") {
        // The values are those of kDuplexModes: 1 off, 2 long edge, 3 short edge, which is the one
        // that tumbles.
        code = c.value == 1   ? "<</Duplex false>>setpagedevice"
               : c.value == 2 ? "<</Duplex true/Tumble false>>setpagedevice"
                              : "<</Duplex true/Tumble true>>setpagedevice";
      }
      ppd.Choice(feature.ppdKeyword, c.ppdName, c.text, code);
    }
    ppd.CloseUi(feature.ppdKeyword);
  }
  // A raster made for this printer comes as 8-bit RGB or grey, in one plane.
  ppd.OpenUi(kColorModelKeyword, "Color Mode", "PickOne", 20, "RGB");
  // Colour space 1 is RGB and 0 is grey, and colour order 0 keeps a pixel's components together.
  // The names are spelled out here, so they have to stay equal to those in kColorModels.
  ppd.Choice(kColorModelKeyword, "RGB", "Color",
             "<</cupsColorOrder 0/cupsColorSpace 1/cupsBitsPerColor 8>>setpagedevice");
  ppd.Choice(kColorModelKeyword, "Gray", "Grayscale",
             "<</cupsColorOrder 0/cupsColorSpace 0/cupsBitsPerColor 8>>setpagedevice");
  ppd.CloseUi(kColorModelKeyword);
  ppd.Choices(kTextAsBlackKeyword, "Print Text as Black", 30, "False", kTextAsBlack, "Boolean");
  ppd.Choices(kManualDuplexKeyword, "Manual 2-Sided Printing", 30, "False", kManualDuplex,
              "Boolean");
  ppd.Line("*CloseGroup: General");

  ppd.Line("*OpenGroup: VQJobStorage/Job Storage");
  ppd.Choices(kRetentionKeyword, "Job Retention", 40, "Off", kRetentionModes);
  ppd.TextOption(kHoldKeyKeyword, "Hold Key (PIN)", 40, kHoldKeyParam, "passcode", kHoldKeyDigits);
  ppd.TextOption(kStorageUserKeyword, "Job Storage User Name", 40, kStorageUserParam, "string",
                 kStorageNameMax);
  ppd.TextOption(kStorageNameKeyword, "Job Storage Job Name", 40, kStorageNameParam, "string",
                 kStorageNameMax);
  ppd.Line("*CloseGroup: VQJobStorage");

  ppd.Line("*OpenGroup: VQWatermark/Watermark");
  ppd.TextOption(kWatermarkTextKeyword, "Watermark Text", 50, kWatermarkTextParam, "string",
                 kWatermarkTextMax);
  ppd.Choices(kWatermarkStyleKeyword, "Watermark Style", 50, "Regular", kWatermarkStyles);
  ppd.Line("*CloseGroup: VQWatermark");

  ppd.Line("*DefaultFont: Courier");
  ppd.Line("*Font Courier: Standard \"(002.004S)\" Standard ROM");
  ppd.Line("*% End of the VQ Color Laser PPD");
  // Returned as a copy, since text() refers into `ppd`, which ends with this function.
  return ppd.text();
}

}  // namespace vq::ppd
