#include "printer-app/Driver.h"

#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "cups/FilterJob.h"
#include "cups/PdfJobs.h"
#include "cups/RasterPages.h"
#include "devmode/DevmodeRecord.h"
#include "jobfile.h"
#include "player.h"
#include "ppd/PpdChoices.h"
#include "ppd/PpdWriter.h"
#include "printer-app/JobTicket.h"

namespace vq::printerapp {
namespace {

// What a job's attributes show in the place of its hold key.
constexpr char kHiddenHoldKey[] = "****";

// The longest message the printer's panel shows.
constexpr size_t kPanelMessageMax = 32;

const Context& ContextOf(pappl_job_t* job) {
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(papplJobGetPrinter(job), &data);
  return *static_cast<const Context*>(data.extension);
}

// Hundredths of a millimetre from device pixels at `resolution`.
int HundredthsMm(LONG pixels, LONG resolution) {
  return static_cast<int>(pixels * 2540L / (resolution > 0 ? resolution : 600));
}

std::string SidesName(pappl_sides_t sides) {
  if (sides & PAPPL_SIDES_TWO_SIDED_LONG_EDGE) return "two-sided-long-edge";
  if (sides & PAPPL_SIDES_TWO_SIDED_SHORT_EDGE) return "two-sided-short-edge";
  return "one-sided";
}

pappl_sides_t SidesValue(std::string_view ipp) {
  if (ipp == "two-sided-long-edge") return PAPPL_SIDES_TWO_SIDED_LONG_EDGE;
  if (ipp == "two-sided-short-edge") return PAPPL_SIDES_TWO_SIDED_SHORT_EDGE;
  return PAPPL_SIDES_ONE_SIDED;
}

const ppd::PpdFeature& TableFeature(std::string_view ppdKeyword) {
  for (const ppd::PpdFeature& feature : ppd::kDescriptionFeatures) {
    if (feature.ppdKeyword == ppdKeyword) return feature;
  }
  std::terminate();  // the table names every feature asked for here
}

// Hold keys taken out of the jobs' attributes as the jobs are made, kept in memory until the
// jobs print.
class HoldKeys {
 public:
  void Put(int printer, int job, std::string key) {
    std::lock_guard<std::mutex> lock(mutex_);
    keys_[{printer, job}] = std::move(key);
  }
  std::optional<std::string> Take(int printer, int job) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = keys_.find({printer, job});
    if (found == keys_.end()) return std::nullopt;
    std::string key = std::move(found->second);
    keys_.erase(found);
    return key;
  }

 private:
  std::mutex mutex_;
  std::map<std::pair<int, int>, std::string> keys_;
};

HoldKeys& TakenHoldKeys() {
  static HoldKeys keys;
  return keys;
}

// The job's text attribute, or empty.
std::string TextAttribute(pappl_job_t* job, std::string_view name) {
  ipp_attribute_t* attribute = papplJobGetAttribute(job, std::string(name).c_str());
  const char* value = attribute != nullptr ? ippGetString(attribute, 0, nullptr) : nullptr;
  return value != nullptr ? value : "";
}

JobTicket TicketOf(pappl_job_t* job, const pappl_pr_options_t& options, bool raster) {
  JobTicket ticket;
  ticket.jobId = static_cast<unsigned long>(papplJobGetID(job));
  const char* user = papplJobGetUsername(job);
  const char* name = papplJobGetName(job);
  ticket.user = user != nullptr ? user : "";
  ticket.title = name != nullptr ? name : "";
  ticket.copies = options.copies;
  ticket.media = options.media.size_name;
  ticket.source = options.media.source;
  ticket.type = options.media.type;
  ticket.sides = SidesName(options.sides);
  ticket.colorMode = (options.print_color_mode & PAPPL_COLOR_MODE_COLOR) ? "color" : "monochrome";
  ticket.resolution = options.printer_resolution[0];
  // A raster page comes turned as it is to be printed.
  if (!raster) ticket.orientation = static_cast<int>(options.orientation_requested);
  ticket.created = papplJobGetTimeCreated(job);
  for (int i = 0; i < options.num_vendor; ++i) {
    ticket.vendor.emplace_back(options.vendor[i].name, options.vendor[i].value);
  }
  // The free-text options are job attributes of their own, kept out of the vendor options that
  // PAPPL lists in its log.
  if (auto key =
          TakenHoldKeys().Take(papplPrinterGetID(papplJobGetPrinter(job)), papplJobGetID(job))) {
    if (!key->empty()) ticket.vendor.emplace_back(std::string(ppd::kHoldKeyAttribute), *key);
  }
  for (std::string_view attribute : {ppd::kStorageUserAttribute, ppd::kStorageNameAttribute}) {
    std::string value = TextAttribute(job, attribute);
    if (!value.empty()) ticket.vendor.emplace_back(std::string(attribute), std::move(value));
  }
  return ticket;
}

// Ends the job with an error: the message goes to the job and its log, never holding the hold
// key (the job path's messages do not repeat it).
bool Fail(pappl_job_t* job, const std::string& message, pappl_jreason_t reason) {
  papplJobSetMessage(job, "%s", message.c_str());
  papplJobSetReasons(job, reason, PAPPL_JREASON_NONE);
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", message.c_str());
  return false;
}

bool WriteDevice(pappl_device_t* device, const std::uint8_t* bytes, size_t length) {
  size_t done = 0;
  while (done < length) {
    const size_t chunk = std::min<size_t>(length - done, 65536);
    if (papplDeviceWrite(device, bytes + done, chunk) != static_cast<ssize_t>(chunk)) return false;
    done += chunk;
  }
  papplDeviceFlush(device);
  return true;
}

// The device could not take the printer's bytes.
struct DeviceFault {};

// Plays one job of pages, its stream sent to the device as it grows, the pages from `pages`
// when it is given (else the job's own); false with `fault` set when the device fails.
bool PlayAndSend(pappl_job_t* job, const host::JobSpec& spec, pappl_device_t* device,
                 std::string& fault, std::function<bool(host::Page&)> pages = {},
                 std::function<void(size_t)> pageSent = {}) {
  host::PlayOptions options;
  options.traceData = options.keepTrace = false;
  options.pages = std::move(pages);
  options.pageSent = std::move(pageSent);
  options.sink = [device](const std::uint8_t* bytes, size_t length) {
    if (!WriteDevice(device, bytes, length)) throw DeviceFault{};
  };
  try {
    host::PlayJob(spec, ContextOf(job).modulePath, tools::DevmodeFieldResolver(), options);
  } catch (const DeviceFault&) {
    fault = "the printer's bytes cannot be written to the device";
    return false;
  }
  return true;
}

nlohmann::ordered_json BaseDocument(pappl_job_t* job, bool raster) {
  pappl_pr_options_t* options = papplJobCreatePrintOptions(job, 0, true);
  const JobTicket ticket = TicketOf(job, *options, raster);
  papplJobDeletePrintOptions(options);
  return cups::JobDocument(FilterArgumentsFor(ticket), "", std::time(nullptr));
}

std::string SourceName(pappl_job_t* job) { return "IPP job " + std::to_string(papplJobGetID(job)); }

// A raster job: each page's lines, as PAPPL decodes them from PWG or Apple raster or an image,
// are written again as a compressed raster stream, which the filter's raster reader turns into
// the page's drawing calls. PAPPL hands the pages over as it decodes them and the player asks
// for them as it plays, so the job is played on a thread of its own, from its first page on,
// which takes each page from a hand-over of one page: the device has every page as soon as it
// is made, and no more than two pages are held.
struct RasterJob {
  host::JobSpec spec;
  cups::PageGeometry geometry;
  std::vector<std::uint8_t> stream;
  cups_raster_t* writer = nullptr;
  unsigned bytesPerLine = 0;
  std::string fault;

  // The hand-over between PAPPL's pages and the player's thread.
  std::mutex lock;
  std::condition_variable changed;
  std::optional<host::Page> handed;  // the page made and not yet taken
  bool ended = false;                // no page follows
  bool playerDone = false;           // the player stopped (at the end, or when it failed)
  std::string playerFault;           // why it failed, if it did
  std::thread player;

  ~RasterJob() {
    Finish();
    if (writer != nullptr) cupsRasterClose(writer);
  }

  // Hands a page to the player, once it has taken the one before; false when the player has
  // stopped.
  bool Hand(host::Page page) {
    std::unique_lock<std::mutex> held(lock);
    changed.wait(held, [this] { return !handed || playerDone; });
    if (playerDone) return false;
    handed = std::move(page);
    changed.notify_all();
    return true;
  }
  // The player's side: the next page, or false once no page follows.
  bool Take(host::Page& page) {
    std::unique_lock<std::mutex> held(lock);
    changed.wait(held, [this] { return handed || ended; });
    if (!handed) return false;
    page = std::move(*handed);
    handed.reset();
    changed.notify_all();
    return true;
  }
  // No page follows: the player ends the job and its thread is joined.
  void Finish() {
    {
      std::lock_guard<std::mutex> held(lock);
      ended = true;
    }
    changed.notify_all();
    if (player.joinable()) player.join();
  }
};

ssize_t AppendStream(void* context, unsigned char* buffer, size_t length) {
  auto& stream = static_cast<RasterJob*>(context)->stream;
  stream.insert(stream.end(), buffer, buffer + length);
  return static_cast<ssize_t>(length);
}

RasterJob* RasterOf(pappl_job_t* job) { return static_cast<RasterJob*>(papplJobGetData(job)); }

bool StartRasterJob(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
  try {
    auto raster = std::make_unique<RasterJob>();
    raster->spec = host::ParseJob(BaseDocument(job, true), SourceName(job), "/");
    raster->spec.pages.clear();
    raster->geometry = cups::GeometryOf(raster->spec);
    papplJobSetData(job, raster.release());
    return true;
  } catch (const std::exception& e) {
    return Fail(job, e.what(), PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR);
  }
}

bool StartRasterPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned) {
  RasterJob* raster = RasterOf(job);
  if (raster == nullptr) return false;
  raster->stream.clear();
  raster->writer = cupsRasterOpenIO(AppendStream, raster, CUPS_RASTER_WRITE_COMPRESSED);
  raster->bytesPerLine = options->header.cupsBytesPerLine;
  return raster->writer != nullptr && cupsRasterWriteHeader2(raster->writer, &options->header);
}

bool WriteRasterLine(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned,
                     const unsigned char* line) {
  RasterJob* raster = RasterOf(job);
  if (raster == nullptr || raster->writer == nullptr) return false;
  return cupsRasterWritePixels(raster->writer, const_cast<unsigned char*>(line),
                               raster->bytesPerLine) == raster->bytesPerLine;
}

bool EndRasterPage(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device, unsigned page) {
  RasterJob* raster = RasterOf(job);
  if (raster == nullptr || raster->writer == nullptr) return false;
  cupsRasterClose(raster->writer);
  raster->writer = nullptr;
  size_t at = 0;
  const auto read = [raster, &at](unsigned char* buffer, size_t length) -> ssize_t {
    const size_t n = std::min(length, raster->stream.size() - at);
    std::memcpy(buffer, raster->stream.data() + at, n);
    at += n;
    return static_cast<ssize_t>(n);
  };
  cups::RasterPages pages = cups::ReadRasterPages(read, raster->geometry);
  raster->stream.clear();
  raster->stream.shrink_to_fit();
  if (!pages.fault.empty() || pages.pages.size() != 1) {
    raster->fault = "page " + std::to_string(page) + ": " +
                    (pages.fault.empty() ? std::string("no page in the raster") : pages.fault);
    return Fail(job, raster->fault, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR);
  }
  if (!raster->player.joinable()) {
    // The job starts with its first page.
    raster->player = std::thread([job, raster, device]() {
      std::string fault;
      try {
        // PAPPL counts the raster pages it hands over itself.
        if (!PlayAndSend(job, raster->spec, device, fault, [job, raster](host::Page& next) {
              return !papplJobIsCanceled(job) && raster->Take(next);
            })) {
          if (fault.empty()) fault = "the job could not be played";
        }
      } catch (const std::exception& e) {
        fault = e.what();
      }
      std::lock_guard<std::mutex> held(raster->lock);
      raster->playerDone = true;
      raster->playerFault = fault;
      raster->changed.notify_all();
    });
  }
  if (!raster->Hand(std::move(pages.pages.front()))) {
    raster->Finish();
    return Fail(job, raster->playerFault, PAPPL_JREASON_ERRORS_DETECTED);
  }
  return true;
}

bool EndRasterJob(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
  std::unique_ptr<RasterJob> raster(RasterOf(job));
  papplJobSetData(job, nullptr);
  if (raster == nullptr) return false;
  // The pages made before a fault still end as a whole job.
  raster->Finish();
  if (!raster->fault.empty()) return false;
  if (!raster->playerFault.empty()) {
    return Fail(job, raster->playerFault, PAPPL_JREASON_ERRORS_DETECTED);
  }
  return true;
}

// A printer-ready document goes to the device byte for byte.
bool PrintRaw(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device) {
  const int fd = open(papplJobGetFilename(job), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(job, "the document cannot be opened", PAPPL_JREASON_ERRORS_DETECTED);
  std::vector<std::uint8_t> buffer(65536);
  bool ok = true;
  for (ssize_t n; ok && (n = read(fd, buffer.data(), buffer.size())) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0 && papplDeviceWrite(device, buffer.data(), static_cast<size_t>(n)) == n;
  }
  close(fd);
  papplDeviceFlush(device);
  return ok ? true : Fail(job, "the document cannot be sent", PAPPL_JREASON_ERRORS_DETECTED);
}

// Identify-Printer: the message (or the printer's name) on the printer's panel, as a PJL ready
// message of printable ASCII. Nothing is sent while the printer is busy with a job.
void Identify(pappl_printer_t* printer, pappl_identify_actions_t, const char* message) {
  std::string text = message != nullptr && *message != 0 ? message : papplPrinterGetName(printer);
  if (text.size() > kPanelMessageMax) text.resize(kPanelMessageMax);
  for (char& c : text) {
    if (c < 0x20 || c > 0x7E || c == '"') c = ' ';
  }
  pappl_device_t* device = papplPrinterOpenDevice(printer);
  if (device == nullptr) return;
  const std::string pjl =
      "\x1b%-12345X@PJL\r\n@PJL RDYMSG DISPLAY=\"" + text + "\"\r\n\x1b%-12345X";
  papplDeviceWrite(device, pjl.data(), pjl.size());
  papplDeviceFlush(device);
  papplPrinterCloseDevice(printer);
}

void AddMedia(const host::PrinterDescription& description, pappl_pr_driver_data_t& data) {
  const int leftRight = HundredthsMm(std::max(description.margins.left, description.margins.right),
                                     description.resolution);
  const int bottomTop = HundredthsMm(std::max(description.margins.top, description.margins.bottom),
                                     description.resolution);
  data.left_right = leftRight;
  data.bottom_top = bottomTop;

  const ppd::PpdFeature& sizes = TableFeature("PageSize");
  const host::FeatureCommands* paper = ppd::FindFeature(description, sizes.featureKeyword);
  const std::string_view defaultSize = ppd::DefaultChoice(description, sizes);
  data.num_media = 0;
  for (const ppd::PpdChoice& c : ppd::OfferedChoices(description, sizes)) {
    if (data.num_media >= PAPPL_MAX_MEDIA) break;
    data.media[data.num_media++] = c.ipp.data();
    if (c.ppdName != defaultSize || paper == nullptr) continue;
    for (const host::FeatureOption& o : paper->options) {
      if (o.keyword != c.keyword) continue;
      pappl_media_col_t& m = data.media_default;
      std::snprintf(m.size_name, sizeof m.size_name, "%s", c.ipp.data());
      m.size_width = static_cast<int>(o.paperWidth * 10);
      m.size_length = static_cast<int>(o.paperLength * 10);
      m.left_margin = m.right_margin = leftRight;
      m.top_margin = m.bottom_margin = bottomTop;
    }
  }

  const ppd::PpdFeature& slots = TableFeature("InputSlot");
  const std::string_view defaultSlot = ppd::DefaultChoice(description, slots);
  data.num_source = 0;
  for (const ppd::PpdChoice& c : ppd::OfferedChoices(description, slots)) {
    if (data.num_source >= PAPPL_MAX_SOURCE) break;
    data.media_ready[data.num_source] = data.media_default;
    std::snprintf(data.media_ready[data.num_source].source,
                  sizeof data.media_ready[data.num_source].source, "%s", c.ipp.data());
    data.source[data.num_source++] = c.ipp.data();
    if (c.ppdName == defaultSlot) {
      std::snprintf(data.media_default.source, sizeof data.media_default.source, "%s",
                    c.ipp.data());
    }
  }

  const ppd::PpdFeature& types = TableFeature("MediaType");
  const std::string_view defaultType = ppd::DefaultChoice(description, types);
  data.num_type = 0;
  for (const ppd::PpdChoice& c : ppd::OfferedChoices(description, types)) {
    if (data.num_type >= PAPPL_MAX_TYPE) break;
    data.type[data.num_type++] = c.ipp.data();
    if (c.ppdName == defaultType) {
      std::snprintf(data.media_default.type, sizeof data.media_default.type, "%s", c.ipp.data());
    }
  }
  for (int i = 0; i < data.num_source; ++i) {
    std::memcpy(data.media_ready[i].type, data.media_default.type, sizeof data.media_default.type);
  }
}

}  // namespace

bool DriverCallback(pappl_system_t*, const char* driverName, const char*, const char*,
                    pappl_pr_driver_data_t* data, ipp_t** driverAttributes, void* context) {
  if (driverName == nullptr || std::strcmp(driverName, kDriverName) != 0) return false;
  const host::PrinterDescription description = host::DefaultPrinterDescription();

  data->extension = context;
  data->printfile_cb = PrintRaw;
  data->rstartjob_cb = StartRasterJob;
  data->rstartpage_cb = StartRasterPage;
  data->rwriteline_cb = WriteRasterLine;
  data->rendpage_cb = EndRasterPage;
  data->rendjob_cb = EndRasterJob;
  data->format = kPrinterFormat;
  std::snprintf(data->make_and_model, sizeof data->make_and_model, "%s", kDriverDescription);
  data->ppm = 20;
  data->ppm_color = 20;
  data->kind = PAPPL_KIND_DOCUMENT | PAPPL_KIND_ENVELOPE;
  data->orient_default = IPP_ORIENT_PORTRAIT;
  data->color_supported =
      PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_COLOR | PAPPL_COLOR_MODE_MONOCHROME;
  data->color_default = PAPPL_COLOR_MODE_AUTO;
  data->content_default = PAPPL_CONTENT_AUTO;
  data->quality_default = IPP_QUALITY_NORMAL;
  data->scaling_default = PAPPL_SCALING_AUTO;
  // The raster reader takes 8-bit RGB and grey.
  data->raster_types =
      PAPPL_PWG_RASTER_TYPE_SRGB_8 | PAPPL_PWG_RASTER_TYPE_RGB_8 | PAPPL_PWG_RASTER_TYPE_SGRAY_8;
  data->force_raster_type = PAPPL_PWG_RASTER_TYPE_NONE;
  data->duplex = PAPPL_DUPLEX_NORMAL;
  data->identify_cb = Identify;
  data->identify_supported = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
  data->identify_default = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
  // The toner supplies are reported, their levels unknown: the printer's device is written to
  // and never read.
  data->has_supplies = true;

  const ppd::PpdFeature& duplex = TableFeature("Duplex");
  data->sides_supported = 0;
  for (const ppd::PpdChoice& c : ppd::OfferedChoices(description, duplex)) {
    data->sides_supported |= SidesValue(c.ipp);
  }
  data->sides_supported |= PAPPL_SIDES_ONE_SIDED;
  if (const auto c = ppd::FindChoice(duplex.choices, ppd::DefaultChoice(description, duplex))) {
    data->sides_default = SidesValue(c->ipp);
  }

  // Resolutions in ascending order: PAPPL takes the first for draft, the middle one for normal
  // and the last for high print quality.
  const ppd::PpdFeature& resolutions = TableFeature("Resolution");
  const auto defaultResolution =
      ppd::FindChoice(resolutions.choices, ppd::DefaultChoice(description, resolutions));
  data->num_resolution = 0;
  for (const ppd::PpdChoice& c : ppd::OfferedChoices(description, resolutions)) {
    if (data->num_resolution >= PAPPL_MAX_RESOLUTION) break;
    data->x_resolution[data->num_resolution] = data->y_resolution[data->num_resolution] = c.value;
    ++data->num_resolution;
  }
  data->x_default = data->y_default = defaultResolution ? defaultResolution->value : 600;

  AddMedia(description, *data);

  // The job-retention mode is a vendor option; the hold key and the job storage names are job
  // attributes that the job path reads itself.
  data->num_vendor = 1;
  data->vendor[0] = ppd::kRetentionAttribute.data();
  ipp_t* attributes = ippNew();
  std::vector<const char*> modes;
  for (const ppd::PpdChoice& c : ppd::kRetentionModes) modes.push_back(c.ipp.data());
  ippAddStrings(attributes, IPP_TAG_PRINTER, IPP_TAG_KEYWORD,
                (std::string(ppd::kRetentionAttribute) + "-supported").c_str(),
                static_cast<int>(modes.size()), nullptr, modes.data());
  ippAddString(attributes, IPP_TAG_PRINTER, IPP_TAG_KEYWORD,
               (std::string(ppd::kRetentionAttribute) + "-default").c_str(), nullptr,
               ppd::kRetentionModes[0].ipp.data());
  // IPP Everywhere's printer description: jobs are printed as the document asks, rendering
  // intents as the printer's own colour matching has them.
  ippAddBoolean(attributes, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
  ippAddString(attributes, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-default",
               nullptr, "auto");
  ippAddString(attributes, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-supported",
               nullptr, "auto");
  // The page and document overrides IPP Everywhere asks to be named; a job's overrides are
  // accepted and its pages print with the job's own settings.
  const char* overrides[] = {"document-number", "pages"};
  ippAddStrings(attributes, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "overrides-supported", 2, nullptr,
                overrides);
  *driverAttributes = attributes;
  return true;
}

void JobEvent(pappl_system_t*, pappl_printer_t* printer, pappl_job_t* job, pappl_event_t event,
              void*) {
  if (printer == nullptr || job == nullptr) return;
  // A job that ends without printing (cancelled while it waited) leaves no key behind.
  if (event & PAPPL_EVENT_JOB_COMPLETED) {
    TakenHoldKeys().Take(papplPrinterGetID(printer), papplJobGetID(job));
    return;
  }
  if ((event & PAPPL_EVENT_JOB_CREATED) == 0) return;
  ipp_attribute_t* attribute =
      papplJobGetAttribute(job, std::string(ppd::kHoldKeyAttribute).c_str());
  if (attribute == nullptr) return;
  const char* key = ippGetString(attribute, 0, nullptr);
  TakenHoldKeys().Put(papplPrinterGetID(printer), papplJobGetID(job), key != nullptr ? key : "");
  // PAPPL has no call that drops a job attribute, so the key is overwritten where it is: the
  // first value of an attribute is replaced in place, the message the attribute belongs to
  // untouched (libcups asks for one only to grow an attribute).
  ipp_t* scratch = ippNew();
  ippSetString(scratch, &attribute, 0, kHiddenHoldKey);
  ippDelete(scratch);
}

void PrinterCreated(pappl_printer_t* printer, void*) {
  pappl_supply_t supplies[] = {
      {PAPPL_SUPPLY_COLOR_BLACK, "Black Toner", true, -1, PAPPL_SUPPLY_TYPE_TONER},
      {PAPPL_SUPPLY_COLOR_CYAN, "Cyan Toner", true, -1, PAPPL_SUPPLY_TYPE_TONER},
      {PAPPL_SUPPLY_COLOR_MAGENTA, "Magenta Toner", true, -1, PAPPL_SUPPLY_TYPE_TONER},
      {PAPPL_SUPPLY_COLOR_YELLOW, "Yellow Toner", true, -1, PAPPL_SUPPLY_TYPE_TONER},
  };
  papplPrinterSetSupplies(printer, 4, supplies);
}

const char* AutoAdd(const char*, const char*, const char* deviceId, void*) {
  if (deviceId == nullptr) return nullptr;
  const std::string id(deviceId);
  const bool vq =
      id.find("MFG:VQ;") != std::string::npos || id.find("MANUFACTURER:VQ;") != std::string::npos;
  return vq ? kDriverName : nullptr;
}

bool PrintPdf(pappl_job_t* job, pappl_device_t* device, void*) {
  try {
    const bool paperChosen = papplJobGetAttribute(job, "media") != nullptr ||
                             papplJobGetAttribute(job, "media-col") != nullptr;
    std::set<std::string> warned;
    // The spool file is the app's copy: faults name the document by the job's name.
    const char* title = papplJobGetName(job);
    const std::string name = title != nullptr && *title != '\0'
                                 ? "the document \"" + std::string(title) + "\""
                                 : std::string("the document");
    cups::PdfJobReader pdf(papplJobGetFilename(job), name, BaseDocument(job, false),
                           SourceName(job), paperChosen,
                           [job, &warned](const std::string& warning) {
                             // MuPDF repeats a fault for every object that meets it.
                             if (warned.insert(warning).second) {
                               papplLogJob(job, PAPPL_LOGLEVEL_WARN, "%s", warning.c_str());
                             }
                           });
    papplJobSetImpressions(job, pdf.PageCount());
    // Each page is drawn as its job comes to it and sent as it is made; the pages read before a
    // fault still make whole jobs.
    for (host::JobSpec spec; pdf.NextJob(spec);) {
      if (papplJobIsCanceled(job)) return true;
      const auto pages = host::WithFirstPageRead(
          [&](host::Page& page) { return !papplJobIsCanceled(job) && pdf.NextPage(page); });
      if (!pages) break;
      std::string fault;
      if (!PlayAndSend(job, spec, device, fault, pages,
                       [job](size_t) { papplJobSetImpressionsCompleted(job, 1); })) {
        return Fail(job, fault, PAPPL_JREASON_ERRORS_DETECTED);
      }
    }
    if (!pdf.fault().empty()) {
      return Fail(job, "the PDF document cannot be printed: " + pdf.fault(),
                  PAPPL_JREASON_DOCUMENT_FORMAT_ERROR);
    }
    return true;
  } catch (const std::exception& e) {
    return Fail(job, e.what(), PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR);
  }
}

}  // namespace vq::printerapp
