/*
 * Turns a print request into one job for the host's player, which pulls the pages in one at a
 * time. The job's base is either the given job file or a description of this machine, and every
 * requested page is measured before playing starts. For each page, ChoosePaper picks the paper,
 * PaperJobs supplies the job for that paper, GeometryFor places the page on it and
 * PdfDocument::Draw makes the calls that PageOf wraps. Sizes pass through three units: points from
 * the PDF, tenths of a millimetre for paper and device pixels for the surface.
 */
#include "PdfPrint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "featureoptions.h"
#include "jobfile.h"
#include "player.h"
#include "thismachine.h"

namespace vq::input {

namespace {

// Width must be the shorter side in every entry, because ChoosePaper compares it with the page's
// shorter side and GeometryFor swaps the two for landscape.
struct Form {
  SHORT id;
  SHORT width;  // tenths of a millimetre, portrait
  SHORT length;
};
constexpr Form kForms[] = {
    {1, 2159, 2794} /* Letter */, {5, 2159, 3556} /* Legal */, {7, 1842, 2667} /* Executive */,
    {9, 2100, 2970} /* A4 */,     {11, 1480, 2100} /* A5 */,   {13, 1820, 2570} /* B5 */,
};
constexpr SHORT kPaperUser = 256;
constexpr SHORT kLandscape = 2;
constexpr SHORT kPortrait = 1;
// A page within 2 mm of a form either way is printed on the form.
constexpr int kFormTolerance = 20;
// Pages shorter or longer than the devmode's size fields can say are clamped to them.
constexpr int kMinTenths = 100;
constexpr int kMaxTenths = 32000;

// Points to tenths of a millimetre: 612 points give 612 * 254 / 72 = 2159. A NaN equals nothing,
// itself included, so it is caught first and becomes the minimum. Clamping before rounding also
// tames infinities and keeps the result within a SHORT.
int Tenths(float points) {
  const float tenths = points * 254.0f / 72.0f;
  if (!(tenths == tenths)) return kMinTenths;
  return static_cast<int>(std::lround(std::clamp(tenths, float(kMinTenths), float(kMaxTenths))));
}

// "jobs/a.json" gives "jobs"; a bare "a.json" gives ".".
std::string Directory(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// A file that cannot be opened gives an empty string, not an error, so PrintDocument runs
// LoadJobFile on the same path first.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Only the trace is taken from the player's output; the stream has already left through
// `options.sink`.
void DefaultPlay(const host::JobSpec& job, const std::string& module,
                 const host::PlayOptions& options, std::string& trace) {
  host::JobOutput output = host::PlayJob(job, module, {}, options);
  trace = output.trace.Text();
}

}  // namespace

// The largest custom paper the default description's printer takes.
PaperRange DefaultCustomRange() {
  static const PaperRange range = [] {
    const auto custom = host::CustomRangeOf(host::DefaultPrinterDescription());
    // The division drops any part of a tenth. Without a custom range both sides stay 0, which
    // ChoosePaper takes as no limit.
    return custom ? PaperRange{static_cast<int>(custom->width / 100),
                               static_cast<int>(custom->length / 100)}
                  : PaperRange{};
  }();
  return range;
}

PaperChoice ChoosePaper(float widthPoints, float heightPoints, const PaperRange& range) {
  const int w = Tenths(widthPoints), h = Tenths(heightPoints);
  PaperChoice choice;
  // A square page counts as portrait.
  choice.landscape = w > h;
  const int shortSide = std::min(w, h), longSide = std::max(w, h);
  // The forms differ by more than twice the tolerance in at least one side, so at most one can
  // match and the table's order does not matter. A page of 595 x 842 points measures 2099 x 2970
  // and lands on A4.
  for (const Form& form : kForms) {
    if (std::abs(form.width - shortSide) <= kFormTolerance &&
        std::abs(form.length - longSide) <= kFormTolerance) {
      choice.paperSize = form.id;
      choice.width = form.width;
      choice.length = form.length;
      return choice;
    }
  }
  // Custom paper of the page's size, when the printer takes it (a page within the tolerance of
  // the range's edges goes on the largest custom paper).
  if (range.width <= 0 || range.length <= 0 ||
      (shortSide <= range.width + kFormTolerance && longSide <= range.length + kFormTolerance)) {
    choice.paperSize = kPaperUser;
    const bool ranged = range.width > 0 && range.length > 0;
    // With a range of 2159 wide, a page 2170 wide is within the tolerance and gets 2159. Without a
    // range the sides come straight from Tenths, whose upper limit fits a SHORT.
    choice.width = static_cast<SHORT>(ranged ? std::min(shortSide, range.width) : shortSide);
    choice.length = static_cast<SHORT>(ranged ? std::min(longSide, range.length) : longSide);
    return choice;
  }
  // A larger page goes on the smallest form that holds it, else on the largest custom paper of
  // its proportions, scaled down to fit (GeometryFor scales it).
  const Form* holding = nullptr;
  // Smallest is meant by area. Both sides must fit without the tolerance, since near matches were
  // taken above.
  for (const Form& form : kForms) {
    if (form.width >= shortSide && form.length >= longSide &&
        (holding == nullptr || form.width * form.length < holding->width * holding->length)) {
      holding = &form;
    }
  }
  if (holding != nullptr) {
    choice.paperSize = holding->id;
    choice.width = holding->width;
    choice.length = holding->length;
    return choice;
  }
  // At least one side exceeds the range here, so the factor is below 1. For a range of 2159 x 3556
  // and a page of 3000 x 4000 it is min(0.720, 0.889), giving paper of 2159 x 2879.
  const double fit = std::min(static_cast<double>(range.width) / shortSide,
                              static_cast<double>(range.length) / longSide);
  choice.paperSize = kPaperUser;
  // Very long, thin pages need the lower bound: 200 x 32000 in that same range scales to a width
  // of 22, which is raised to 100.
  choice.width =
      static_cast<SHORT>(std::clamp<long>(std::lround(shortSide * fit), kMinTenths, range.width));
  choice.length =
      static_cast<SHORT>(std::clamp<long>(std::lround(longSide * fit), kMinTenths, range.length));
  return choice;
}

// The calls are moved out of `drawing` in their order; its warnings and notes are left alone.
host::Page PageOf(PageDrawing& drawing) {
  host::Page page;
  page.calls.reserve(drawing.calls.size());
  for (host::DrawCall& call : drawing.calls) {
    host::PageCall pageCall;
    pageCall.kind = host::PageCall::Kind::Draw;
    pageCall.draw = std::move(call);
    page.calls.push_back(std::move(pageCall));
  }
  return page;
}

PageGeometry GeometryFor(const host::JobSpec& job, const PageSize& page) {
  const DEVMODEW& dm = job.devmode.publicDevmode;
  const LONG dpi = job.description.resolution > 0 ? job.description.resolution : 600;
  // The devmode's own measures count only when its paper size is none of the forms; MakeRunJob
  // leaves them as the base had them when it picks a form.
  LONG width = dm.dmPaperWidth, length = dm.dmPaperLength;
  for (const Form& form : kForms) {
    if (form.id == dm.dmPaperSize) {
      width = form.width;
      length = form.length;
    }
  }
  // Both sources give portrait sizes, so the turn comes after the look-up.
  if (dm.dmOrientation == kLandscape) std::swap(width, length);
  const host::Margins& m = job.description.margins;
  PageGeometry geometry;
  geometry.scale = static_cast<float>(dpi) / 72.0f;
  // A page larger than its paper (beyond the tolerance of the forms) is scaled down to fit.
  const double pageWidth = page.width * 254.0 / 72.0, pageLength = page.height * 254.0 / 72.0;
  if (width > 0 && length > 0 &&
      (pageWidth > width + kFormTolerance || pageLength > length + kFormTolerance)) {
    // A page of 842 x 1191 points on A4 gives min(2100 / 2970, 2970 / 4202), about 0.707. The
    // message rounds down and says 70 %.
    const double fit = std::min(width / pageWidth, length / pageLength);
    geometry.scale = static_cast<float>(geometry.scale * fit);
    char text[160];
    std::snprintf(text, sizeof text,
                  "the page of %.0f x %.0f mm is larger than the paper the printer takes and is "
                  "printed at %.0f %% on %.0f x %.0f mm",
                  pageWidth / 10, pageLength / 10, std::floor(fit * 100), width / 10.0,
                  length / 10.0);
    geometry.warning = text;
  }
  // The origin uses the scale after any reduction, so this must follow the fit. The margins are
  // device pixels and are not scaled.
  geometry.originX = page.originX * geometry.scale + static_cast<float>(m.left);
  geometry.originY = page.originY * geometry.scale + static_cast<float>(m.top);
  // A4 at 600 dpi is 2100 * 600 / 254 = 4960 pixels wide before the margins come off. The product
  // is taken in 64 bits, and margins wider than the paper leave 0, not a negative size.
  geometry.surfaceWidth = std::max<LONG>(
      static_cast<LONG>(std::max<LONG>(width, 0) * 1LL * dpi / 254) - m.left - m.right, 0);
  geometry.surfaceHeight = std::max<LONG>(
      static_cast<LONG>(std::max<LONG>(length, 0) * 1LL * dpi / 254) - m.top - m.bottom, 0);
  return geometry;
}

host::JobSpec MakeRunJob(const nlohmann::ordered_json& base, const std::string& sourceName,
                         const std::string& baseDirectory, const PaperChoice& paper) {
  nlohmann::ordered_json document = base;
  if (document.is_object()) {
    document.erase("pages");
    // The paper follows the page, whatever the job file chose.
    auto description = document.find("description");
    if (description != document.end() && description->is_object()) {
      auto features = description->find("features");
      if (features != description->end() && features->is_object()) {
        features->erase("PaperSize");
        features->erase("Orientation");
      }
    }
    // Indexing creates a missing entry as null, which becomes an object here. A value of some
    // other type is left as it is for ParseJob to judge.
    auto& devmode = document["devmode"];
    if (devmode.is_null()) devmode = nlohmann::ordered_json::object();
    if (devmode.is_object()) {
      auto& fields = devmode["public"];
      if (fields.is_null()) fields = nlohmann::ordered_json::object();
      if (fields.is_object()) {
        fields["dmPaperSize"] = paper.paperSize;
        fields["dmOrientation"] = paper.landscape ? kLandscape : kPortrait;
        if (paper.paperSize == kPaperUser) {
          fields["dmPaperWidth"] = paper.width;
          fields["dmPaperLength"] = paper.length;
        }
        // A form name from the job file could contradict the paper size just set.
        fields.erase("dmFormName");
      }
    }
  }
  host::JobSpec job = host::ParseJob(document, sourceName, baseDirectory);
  // The pages reach the player through `options.pages` instead.
  job.pages.clear();
  return job;
}

PaperJobs::PaperJobs(nlohmann::ordered_json base, std::string sourceName, std::string baseDirectory)
    : base_(std::move(base)),
      sourceName_(std::move(sourceName)),
      baseDirectory_(std::move(baseDirectory)) {}

// Orientation is part of the comparison, so A4 portrait and A4 landscape are two jobs. Each job
// sits behind its own pointer, which keeps earlier references valid when the vector grows.
const host::JobSpec& PaperJobs::For(const PaperChoice& paper) {
  for (const auto& [known, job] : jobs_) {
    if (known == paper) return *job;
  }
  jobs_.emplace_back(paper, std::make_unique<host::JobSpec>(
                                MakeRunJob(base_, sourceName_, baseDirectory_, paper)));
  return *jobs_.back().second;
}

host::PageReset ResetTo(const host::JobSpec& job) {
  return host::PageReset{job.devmode.publicDevmode, job.description.features};
}

PrintResult PrintDocument(const PrintRequest& request) {
  // Lines marked as progress are dropped when the request is quiet; without a message callback
  // nothing is said at all.
  auto say = [&](const std::string& line, bool progress) {
    if (request.message && !(progress && request.quiet)) request.message(line);
  };
  nlohmann::ordered_json base = nlohmann::ordered_json::object();
  std::string sourceName = request.document;
  std::string baseDirectory = Directory(request.document);
  if (request.jobFile) {
    host::LoadJobFile(*request.jobFile);  // its faults, reported as `run` reports them
    // The raw JSON is kept because MakeRunJob edits a copy of it for each paper.
    base = nlohmann::ordered_json::parse(ReadText(*request.jobFile));
    sourceName = *request.jobFile;
    baseDirectory = Directory(*request.jobFile);
  } else {
    // Without a job file the job is this machine's; a job file keeps its simulated one.
    host::DescribeThisMachine(base);
  }

  PdfDocument document(request.document, request.documentName);
  const std::string& file = document.name();
  // Taken now, because Draw hands over whatever warnings are pending and would report those from
  // opening the file as the first page's.
  for (const std::string& warning : document.TakeWarnings()) say(file + ": " + warning, false);
  std::vector<int> pages;
  if (request.pages.empty()) {
    for (int page = 1; page <= document.PageCount(); ++page) pages.push_back(page);
  } else {
    pages = ParsePageRanges(request.pages, document.PageCount(), file);
  }

  // Each page's paper; the job starts on the first one's.
  std::vector<std::pair<int, PageSize>> sized;
  sized.reserve(pages.size());
  // Measuring everything first means a page that cannot be loaded throws before any of the stream
  // has gone out. Ranges count from 1 and SizeOf from 0. A page named twice stays twice and prints
  // twice.
  for (int page : pages) sized.emplace_back(page, document.SizeOf(page - 1));

  PrintResult result;
  const bool longDocument = pages.size() > 3;
  std::vector<std::string> notes;
  int done = 0;
  // The job is called what the document calls itself, else by its file's name, unless the job
  // file names it.
  const auto givenJob = base.is_object() ? base.find("job") : base.end();
  const bool documentNamed = base.is_object() && givenJob != base.end() && givenJob->is_object() &&
                             givenJob->contains("document");
  std::string documentName = document.Title();
  if (documentName.empty()) documentName = request.documentName;
  if (documentName.empty()) {
    const auto slash = request.document.rfind('/');
    documentName =
        slash == std::string::npos ? request.document : request.document.substr(slash + 1);
  }
  const host::SpoolSink sink = [&](const std::uint8_t* data, size_t length) {
    // Counted whether the bytes are passed on or gathered.
    result.size += length;
    if (request.output) {
      request.output(data, length);
    } else {
      result.bytes.insert(result.bytes.end(), data, data + length);
    }
  };
  if (!sized.empty()) {
    PaperJobs papers(base, sourceName, baseDirectory);
    const auto paperOf = [](const PageSize& size) { return ChoosePaper(size.width, size.height); };
    PaperChoice current = paperOf(sized.front().second);
    // A copy, so the document name set below does not reach the jobs kept in `papers`.
    host::JobSpec job = papers.For(current);
    if (!documentNamed) job.environment.job.document = documentName;
    // Each page is drawn when the job comes to it, and gone once it is played.
    size_t next = 0;
    host::PlayOptions options;
    options.sink = sink;
    // The player calls this for each next page, and false ends the job. It holds references to the
    // locals here, so it must not be called after this block ends.
    options.pages = [&](host::Page& played) {
      if (next == sized.size()) return false;
      const auto& [page, size] = sized[next++];
      ++done;
      if (longDocument) {
        say("page " + std::to_string(done) + " of " + std::to_string(pages.size()), true);
      }
      const PaperChoice paper = paperOf(size);
      const host::JobSpec& paperJob = papers.For(paper);
      // A page that fails to load at this point comes back with a warning and no calls, and keeps
      // its place as a blank page.
      PageDrawing drawing = document.Draw(page - 1, GeometryFor(paperJob, size));
      for (const std::string& warning : drawing.warnings) {
        say(file + ": page " + std::to_string(page) + ": " + warning, false);
      }
      for (const std::string& note : drawing.notes) {
        // A note that several pages share is said once, after the job.
        if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
      }
      played = PageOf(drawing);
      // The comparison is with the page before, not the first page: papers A, B, B, A reset at the
      // second and fourth pages. It must follow the assignment of `played`, which would overwrite
      // the reset.
      if (!(paper == current)) played.reset = ResetTo(paperJob);
      current = paper;
      return true;
    };
    std::string trace;
    if (request.play) {
      request.play(job, options, trace);
    } else {
      DefaultPlay(job, request.modulePath, options, trace);
    }
    result.trace += trace;
    ++result.jobs;
  }
  for (const std::string& note : notes) say(file + ": note: " + note, true);
  // Counts the pages asked for, repeats and blank damaged ones included.
  result.pages = static_cast<int>(pages.size());
  return result;
}

}  // namespace vq::input
