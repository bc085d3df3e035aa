#include "jobfile.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "featureoptions.h"
#include "jobfile/reader.h"

namespace vq::host {

namespace jobfile {

JobSpec Reader::Read(const Json& document, bool pages) {
  if (!document.is_object()) Fail("", "the job must be a JSON object, not " + TypeName(document));
  CheckKeys(document, "",
            {"format", "printer", "driver", "description", "devmode", "system", "registry", "job",
             "pages"});
  JobSpec job;
  job.sourceName = source_;
  job.baseDirectory = base_;
  job.description = DefaultPrinterDescription();
  Environment& env = job.environment;

  if (const Json* format = Find(document, "format")) {
    if (!format->is_number_integer() || *format != 1) {
      Fail("format", "unsupported format " + format->dump() + "; this version reads format 1");
    }
  }
  // The code page decides how 8-bit text elsewhere is converted, so the system comes first.
  if (const Json* v = Find(document, "system")) ReadSystem(*v, "system", env.system);
  if (const Json* v = Find(document, "printer")) ReadPrinter(*v, "printer", env.printer);
  if (const Json* v = Find(document, "driver")) ReadDriver(*v, "driver", env.driver);
  if (const Json* v = Find(document, "description")) {
    ReadDescription(*v, "description", job.description);
  }
  job.devmode.publicDevmode = DefaultPublicDevmode(env.printer.name);
  if (const Json* v = Find(document, "devmode")) ReadDevmode(*v, "devmode", job.devmode);
  if (const Json* v = Find(document, "registry")) ReadRegistry(*v, "registry", env.registry);
  if (const Json* v = Find(document, "job")) ReadJobRecord(*v, "job", env.job);
  if (pages) {
    if (const Json* v = Find(document, "pages")) ReadPages(*v, "pages", job.pages);
    if (job.pages.empty()) job.pages.emplace_back();
  } else if (const Json* v = Find(document, "pages")) {
    ExpectArray(*v, "pages");
  }

  // The devmode and the feature selections go out of the reader in step.
  ExplicitSettings given;
  if (const Json* d = Find(document, "description")) {
    if (const Json* features = Find(*d, "features"); features != nullptr && features->is_object()) {
      for (const auto& [keyword, option] : features->items()) {
        given.features.insert(ToCodePage(keyword, ""));
      }
    }
    given.resolution = Find(*d, "resolution") != nullptr;
  }
  if (const Json* d = Find(document, "devmode")) {
    if (const Json* fields = Find(*d, "public"); fields != nullptr && fields->is_object()) {
      for (const auto& [key, value] : fields->items()) given.publicFields.insert(key);
    }
  }
  SelectFeatureOptions(job, given);
  return job;
}

}  // namespace jobfile

using namespace jobfile;

namespace {

// ---------------------------------------------------------------------------------------------
// Parsing text: duplicate keys are refused with the key's path, as the reader cannot see them
// once the document is parsed.

class DuplicateKeyCheck {
 public:
  // Keeps a reference, not a copy, so the source name must outlive the parse.
  explicit DuplicateKeyCheck(const std::string& source) : source_(source) {}

  bool operator()(int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        if (frames_.size() >= kMaxJsonNesting) {
          throw JobFileError(source_, "",
                             "objects and arrays are nested more than " +
                                 std::to_string(kMaxJsonNesting) + " levels deep");
        }
        frames_.push_back({event == Json::parse_event_t::object_start, {}, {}, 0});
        break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        if (!frames_.empty()) frames_.pop_back();
        ElementDone();
        break;
      case Json::parse_event_t::key: {
        if (frames_.empty()) break;
        Frame& frame = frames_.back();
        std::string key = parsed.get<std::string>();
        if (!frame.keys.insert(key).second) {
          throw JobFileError(source_, Member(PathTo(frames_.size() - 1), key), "duplicate key");
        }
        frame.key = std::move(key);
        break;
      }
      case Json::parse_event_t::value:
        ElementDone();
        break;
    }
    return true;
  }

 private:
  // An open object or array: the keys it has so far and where it is. Its own path is made
  // only for a message, from the levels around it, so that memory stays linear in the depth.
  struct Frame {
    bool object;
    std::set<std::string> keys;
    std::string key;
    size_t index;
  };

  // The path of the element that frame `level` is.
  std::string PathTo(size_t level) const {
    std::string path;
    for (size_t i = 0; i < level; ++i) {
      const Frame& f = frames_[i];
      path = f.object ? Member(path, f.key) : Index(path, f.index);
    }
    return path;
  }

  void ElementDone() {
    if (!frames_.empty() && !frames_.back().object) ++frames_.back().index;
  }

  const std::string& source_;
  std::vector<Frame> frames_;
};

// "line L, column C: what" for a syntax error at byte `position` (1-based) of the text.
std::string SyntaxErrorText(const std::string& text, size_t position, const std::string& message) {
  const size_t at = std::min(position, text.size());
  const size_t before = at > 0 ? at - 1 : 0;
  size_t line = 1, lineStart = 0;
  for (size_t i = 0; i < before; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  const size_t column = before - lineStart + 1;
  // The library's message reads "[json.exception.parse_error.N] parse error at line L, column
  // C: detail"; only the detail is kept.
  std::string detail = message;
  // A message without a position, such as that for a number too large, has no "column" and is cut
  // after its bracketed prefix instead.
  if (const size_t c = detail.find("column "); c != std::string::npos) {
    if (const size_t colon = detail.find(": ", c); colon != std::string::npos) {
      detail = detail.substr(colon + 2);
    }
  } else if (const size_t bracket = detail.find("] "); bracket != std::string::npos) {
    detail = detail.substr(bracket + 2);
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column) +
         ": invalid JSON: " + detail;
}

template <typename J>
DWORD ParseColourOf(const J& value, const std::string& sourceName, const std::string& keyPath) {
  const std::string what = "must be a colour, \"#rrggbb\" or an integer 0x00BBGGRR";
  if (value.is_number_integer()) {
    // Unsigned values are compared as unsigned, so that one above the signed 64-bit range cannot
    // turn negative before the test.
    const bool inRange = value.is_number_unsigned()
                             ? value.template get<std::uint64_t>() <= 0xFFFFFF
                             : value.template get<std::int64_t>() >= 0 &&
                                   value.template get<std::int64_t>() <= 0xFFFFFF;
    if (!inRange) throw JobFileError(sourceName, keyPath, what + " from 0 to 16777215");
    return static_cast<DWORD>(value.template get<std::int64_t>());
  }
  if (!value.is_string()) throw JobFileError(sourceName, keyPath, what);
  const std::string text = value.template get<std::string>();
  if (text.size() != 7 || text[0] != '#') throw JobFileError(sourceName, keyPath, what);
  DWORD rgb = 0;
  for (size_t i = 1; i < 7; ++i) {
    const int digit = HexDigit(text[i]);
    if (digit < 0) throw JobFileError(sourceName, keyPath, what);
    rgb = rgb << 4 | static_cast<DWORD>(digit);
  }
  // The text has red first, while the result has red in the low byte: "#ff8000" becomes
  // 0x000080FF. An integer is already in the result's order and is returned unchanged.
  const DWORD red = rgb >> 16, green = (rgb >> 8) & 0xFF, blue = rgb & 0xFF;
  return red | green << 8 | blue << 16;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

namespace {
// Empty parts are left out together with their colon, so an error of the whole document reads
// "file: what".
std::string ErrorText(const std::string& file, const std::string& keyPath,
                      const std::string& what) {
  std::string text;
  if (!file.empty()) text += file + ": ";
  if (!keyPath.empty()) text += keyPath + ": ";
  return text + what;
}
}  // namespace

JobFileError::JobFileError(const std::string& file, const std::string& keyPath,
                           const std::string& what)
    : std::runtime_error(ErrorText(file, keyPath, what)), file_(file), keyPath_(keyPath) {}
JobSpec ParseJob(const nlohmann::ordered_json& document, const std::string& sourceName,
                 const std::string& baseDirectory) {
  return Reader(sourceName, baseDirectory).Read(document);
}

JobSpec ParseJob(const nlohmann::json& document, const std::string& sourceName,
                 const std::string& baseDirectory) {
  // nlohmann::json holds its keys sorted, so here the members are read in that order and not as
  // they were written.
  return ParseJob(nlohmann::ordered_json(document), sourceName, baseDirectory);
}

namespace {

// The byte at which the parser stopped, for an error that does not carry it (a number too
// large for any JSON number type).
struct ErrorPosition : nlohmann::detail::json_sax_acceptor<Json> {
  size_t byte = 0;
  bool parse_error(size_t position, const std::string&, const nlohmann::detail::exception&) {
    byte = position;
    return false;
  }
};

}  // namespace

namespace {

// The job text as a document; a JSON syntax error names the line and column, and a key given
// twice in one object is an error.
Json ParseText(const std::string& text, const std::string& sourceName) {
  try {
    return Json::parse(text, DuplicateKeyCheck(sourceName));
  } catch (const Json::parse_error& e) {
    throw JobFileError(sourceName, "", SyntaxErrorText(text, e.byte, e.what()));
  } catch (const Json::out_of_range& e) {
    ErrorPosition position;
    Json::sax_parse(text, &position);
    throw JobFileError(sourceName, "", SyntaxErrorText(text, position.byte, e.what()));
  }
}

// The job file's text and the folder its relative paths start at.
std::pair<std::string, std::string> ReadJobFile(const std::string& path) {
  std::string text;
  if (const int error = ReadLocalFile(path, text); error != 0) {
    throw JobFileError(path, "", "cannot read: " + SystemReason(error));
  }
  std::string base = std::filesystem::path(path).parent_path().string();
  if (base.empty()) base = ".";
  return {std::move(text), std::move(base)};
}

}  // namespace

JobSpec ParseJobText(const std::string& text, const std::string& sourceName,
                     const std::string& baseDirectory) {
  return ParseJob(ParseText(text, sourceName), sourceName, baseDirectory);
}

JobSpec LoadJobFile(const std::string& path) {
  const auto [text, base] = ReadJobFile(path);
  return ParseJobText(text, path, base);
}

struct JobFilePages::State {
  State(const std::string& path, std::string base) : reader(path, std::move(base)) {}
  Reader reader;
  Json document;
  JobSpec job;
  size_t next = 0;
  std::int64_t escapeBytes = 0;
};

JobFilePages::JobFilePages(const std::string& path) {
  auto [text, base] = ReadJobFile(path);
  state_ = std::make_unique<State>(path, std::move(base));
  state_->document = ParseText(text, path);
  state_->job = state_->reader.Read(state_->document, false);
}

JobFilePages::~JobFilePages() = default;

const JobSpec& JobFilePages::job() const { return state_->job; }

size_t JobFilePages::size() const {
  const Json* pages = Reader::Find(state_->document, "pages");
  return pages != nullptr && !pages->empty() ? pages->size() : 1;
}

bool JobFilePages::Next(Page& page) {
  State& s = *state_;
  if (s.next >= size()) return false;
  const Json* pages = Reader::Find(s.document, "pages");
  // A job file without pages plays one empty page.
  page = pages != nullptr && !pages->empty()
             ? s.reader.ReadPage((*pages)[s.next], Index("pages", s.next), s.escapeBytes)
             : Page{};
  ++s.next;
  return true;
}

DWORD ParseColour(const nlohmann::ordered_json& value, const std::string& sourceName,
                  const std::string& keyPath) {
  return ParseColourOf(value, sourceName, keyPath);
}

DWORD ParseColour(const nlohmann::json& value, const std::string& sourceName,
                  const std::string& keyPath) {
  return ParseColourOf(value, sourceName, keyPath);
}

}  // namespace vq::host
