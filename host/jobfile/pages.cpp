// The "pages" section and the calls of a page.

#include "jobfile/reader.h"

namespace vq::host::jobfile {

void Reader::ReadPages(const Json& value, const std::string& path, std::vector<Page>& pages) const {
  ExpectArray(value, path);
  // The escapes' buffers are made for every call the job plays; together they are bounded.
  std::int64_t escapeBytes = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    pages.push_back(ReadPage(value[i], Index(path, i), escapeBytes));
  }
}

Page Reader::ReadPage(const Json& value, const std::string& p, std::int64_t& escapeBytes) const {
  CheckKeys(value, p, {"calls"});
  Page page;
  if (const Json* calls = Find(value, "calls")) {
    const std::string cp = Member(p, "calls");
    ExpectArray(*calls, cp);
    for (size_t c = 0; c < calls->size(); ++c) {
      PageCall call = Call((*calls)[c], Index(cp, c));
      if (call.kind == PageCall::Kind::Escape) {
        escapeBytes += static_cast<std::int64_t>(call.input.value_or(Bytes{}).size()) +
                       call.outputSize.value_or(0);
        if (escapeBytes > kMaxEscapeBytesPerJob) {
          Fail(Index(cp, c), "the job's escapes hold more than " +
                                 std::to_string(kMaxEscapeBytesPerJob >> 20) +
                                 " MB of input and output together");
        }
      }
      page.calls.push_back(std::move(call));
    }
  }
  return page;
}

// The call's name is read before its keys are checked, because the permitted keys differ by call.
// Optional members that are absent leave the PageCall field at its default.
PageCall Reader::Call(const Json& value, const std::string& path) const {
  ExpectObject(value, path);
  const std::string name = String(Required(value, path, "call"), Member(path, "call"));
  PageCall call;
  if (name == "Escape") {
    call.kind = PageCall::Kind::Escape;
    CheckKeys(value, path, {"call", "escape", "input", "outputSize", "outputFill"});
    call.escape = Dword(Required(value, path, "escape"), Member(path, "escape"));
    if (const Json* v = Find(value, "input")) call.input = Hex(*v, Member(path, "input"));
    if (const Json* v = Find(value, "outputSize")) {
      // The size is bounded by kMaxOutputSize before it is narrowed to ULONG.
      call.outputSize =
          static_cast<ULONG>(Integer(*v, Member(path, "outputSize"), 0, kMaxOutputSize));
    }
    if (const Json* v = Find(value, "outputFill")) {
      // The range 0 to 255 is what one byte holds, so the cast changes nothing.
      call.outputFill = static_cast<std::uint8_t>(Integer(*v, Member(path, "outputFill"), 0, 255));
    }
  } else if (name == "Callback") {
    call.kind = PageCall::Kind::Callback;
    CheckKeys(value, path, {"call", "callback", "params"});
    call.callback = Dword(Required(value, path, "callback"), Member(path, "callback"));
    if (const Json* v = Find(value, "params")) call.params = Dwords(*v, Member(path, "params"));
  } else if (name == "HalftonePattern") {
    call.kind = PageCall::Kind::HalftonePattern;
    CheckKeys(value, path, {"call", "width", "height", "count"});
    // All three values are optional here, unlike the "escape" and "callback" numbers above, which
    // go through Required.
    if (const Json* v = Find(value, "width")) call.width = Dword(*v, Member(path, "width"));
    if (const Json* v = Find(value, "height")) call.height = Dword(*v, Member(path, "height"));
    if (const Json* v = Find(value, "count")) call.count = Dword(*v, Member(path, "count"));
  } else if (name == "SendFontCmd") {
    call.kind = PageCall::Kind::SendFontCmd;
    CheckKeys(value, path, {"call", "template", "height", "width"});
    if (const Json* v = Find(value, "template")) {
      call.fontTemplate = ByteString(*v, Member(path, "template"));
    }
    if (const Json* v = Find(value, "height")) call.fontHeight = Long(*v, Member(path, "height"));
    if (const Json* v = Find(value, "width")) call.fontWidth = Long(*v, Member(path, "width"));
  } else if (IsDrawingCall(name)) {
    call.kind = PageCall::Kind::Draw;
    // No keys are checked here for drawing calls: Drawing gets the name and the whole object, and
    // its result is stored as the call's payload.
    call.draw = Drawing(name, value, path);
  } else {
    // A new kind of call needs its own branch before this point, or a name IsDrawingCall accepts;
    // otherwise it is reported as unknown.
    Fail(Member(path, "call"), "unknown call \"" + name + "\"");
  }
  return call;
}

}  // namespace vq::host::jobfile
