/*
 * Plays a print job against a plug-in loaded from a shared library and collects the spooled stream
 * and a trace of what happened. Three entry points, PlayJob, PrepareJobDevmodes and
 * DefaultPrivateDevmode, reset the environment, load the module and take a Session to different
 * depths. A Session's steps have a fixed order, because each relies on what earlier ones left in
 * the shared HostDevice: the devmodes decide the device information, which EnablePDEV receives,
 * and the hooks and flags the plug-in reports decide how pages are played. Small scope objects
 * route engine, registry and debug messages to the trace and disconnect them on every exit.
 */
#include "player.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "ddi/builders.h"
#include "device.h"
#include "drawplayer.h"
#include "eventlibrary.h"
#include "hostfunctions.h"
#include "jobfile/reader.h"
#include "render/PageSurface.h"
#include "win32/registry.h"
#include "win32/system.h"
#include "win32/text.h"

namespace vq::host {
namespace {

// The record size assumed when the plug-in's SIZE call fails, answers 0 or asks for too much. It
// equals kPrivateRecordSize of the job file reader.
constexpr size_t kFallbackPrivateDevmodeSize = 5984;
// A plug-in that asks for more than this for its private devmode is not believed.
constexpr DWORD kLargestPrivateDevmode = 1u << 20;

std::string Hex32(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// An HRESULT is signed; the cast keeps its bits, so a failure such as E_FAIL reads 0x80004005.
std::string HrText(HRESULT hr) { return Hex32(static_cast<DWORD>(hr)); }

// Owns the loaded module. Everything obtained through Export, and every object the module made,
// must be gone before this is destroyed, so callers declare it ahead of the Session. It cannot be
// copied, as two copies would close the same handle twice.
class ModuleHandle {
 public:
  explicit ModuleHandle(const std::string& path) {
    // RTLD_NOW resolves all undefined functions at load, so a missing one is reported here rather
    // than in the middle of a job. RTLD_LOCAL keeps the module's symbols out of the lookups of
    // libraries loaded later.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      // dlerror clears its message when read, so it is called once and the result kept.
      const char* reason = dlerror();
      throw HostError("cannot load the plug-in module " + path + ": " +
                      (reason != nullptr ? reason : "unknown reason"));
    }
  }
  // A constructor that throws runs no destructor, so the handle is not null here.
  ~ModuleHandle() { dlclose(handle_); }
  ModuleHandle(const ModuleHandle&) = delete;
  ModuleHandle& operator=(const ModuleHandle&) = delete;

  // The caller vouches for F: dlsym gives a bare address, and nothing checks that the function
  // behind it has that signature.
  template <typename F>
  F Export(const char* name, const std::string& path) const {
    void* symbol = dlsym(handle_, name);
    if (symbol == nullptr) throw HostError("the plug-in module " + path + " lacks " + name);
    return reinterpret_cast<F>(symbol);
  }
  void* get() const { return handle_; }

 private:
  void* handle_ = nullptr;
};

// Appends the low `width` bytes, lowest first, and drops the rest: 0x1234 with width 2 gives 34
// 12. The result does not depend on the byte order of the machine.
void PutLittleEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The bytes a job's value makes for a field of the given place; throws JobFileError naming the
// field when the value does not suit it.
std::vector<std::uint8_t> EncodeField(const PrivateField& field, const PrivateFieldPlace& place,
                                      const std::string& source, const std::string& path) {
  using Kind = PrivateFieldPlace::Kind;
  // Throws each time it is called, so the code after a failed check is not reached.
  const auto fail = [&](const std::string& what) { throw JobFileError(source, path, what); };
  const bool text = place.kind == Kind::Text16 || place.kind == Kind::Text8;
  const bool array = place.kind == Kind::Int32Array;
  if (text != (field.kind == PrivateField::Kind::Text)) {
    fail(text ? "this field holds text" : "this field holds numbers, not text");
  }
  // The reverse is allowed: a single number for an array field is taken below as a list of one.
  if (field.kind == PrivateField::Kind::Array && !array) fail("this field holds one number");
  const bool fractional = field.kind == PrivateField::Kind::Real;
  if (fractional && place.kind != Kind::Float32) fail("this field holds whole numbers");
  std::vector<std::uint8_t> bytes;
  switch (place.kind) {
    case Kind::Int32:
      // The conversion works modulo 2^32, so -1 is written as FF FF FF FF.
      PutLittleEndian(bytes, static_cast<std::uint32_t>(field.integer), 4);
      break;
    case Kind::Int16:
      // The range covers both the signed and the unsigned reading of 16 bits; -1 and 65535 both
      // make the bytes FF FF.
      if (field.integer < -32768 || field.integer > 65535) {
        fail("a 16-bit field takes -32768 to 65535");
      }
      PutLittleEndian(bytes, static_cast<std::uint32_t>(field.integer), 2);
      break;
    case Kind::Float32: {
      const float value =
          fractional ? static_cast<float>(field.real) : static_cast<float>(field.integer);
      // The bits of the float are copied, not its value converted: 1.5 is the word 0x3FC00000 and
      // goes out as 00 00 C0 3F.
      std::uint32_t word;
      std::memcpy(&word, &value, sizeof word);
      PutLittleEndian(bytes, word, 4);
      break;
    }
    case Kind::Int32Array: {
      const std::vector<std::int64_t> values = field.kind == PrivateField::Kind::Array
                                                   ? field.values
                                                   : std::vector<std::int64_t>{field.integer};
      // Fewer numbers than the field holds are fine: only those bytes are made, and the elements
      // after them keep what the record has.
      if (values.size() > place.count) {
        fail("this field holds at most " + std::to_string(place.count) + " numbers");
      }
      for (auto v : values) PutLittleEndian(bytes, static_cast<std::uint32_t>(v), 4);
      break;
    }
    case Kind::Text16: {
      const std::u16string units = Utf8ToUtf16(field.text);
      // The count is in UTF-16 units and includes the closing NUL, so a field of 32 takes 31
      // units, and a character outside the basic plane uses two of them.
      if (units.size() + 1 > place.count) {
        fail("the text is longer than the field's " + std::to_string(place.count - 1) +
             " characters");
      }
      for (char16_t unit : units) PutLittleEndian(bytes, unit, 2);
      PutLittleEndian(bytes, 0, 2);
      break;
    }
    case Kind::Text8: {
      const std::string narrow = Utf16ToCodePage(CP_ACP, Utf8ToUtf16(field.text));
      // Measured after the conversion, since a character may take more than one byte in the code
      // page: in UTF-8 an é takes two.
      if (narrow.size() + 1 > place.count) {
        fail("the text is longer than the field's " + std::to_string(place.count - 1) + " bytes");
      }
      bytes.assign(narrow.begin(), narrow.end());
      bytes.push_back(0);
      break;
    }
  }
  return bytes;
}

BOOL FontInfo(PUNIFONTOBJ font, DWORD infoId, PVOID data, DWORD dataSize, PDWORD needed);

// A font object that answers the height and width standard variables.
struct HostFont {
  // Must stay the first member: FontInfo gets a pointer to this object and casts it back to the
  // HostFont around it.
  UNIFONTOBJ object{};
  LONG height = 0;
  LONG width = 0;
};

// The plug-in calls this through the font object's pfnGetInfo. A request it cannot answer gets
// FALSE and, where `needed` is given, the size of a request for one variable; on success `needed`
// is left alone.
BOOL FontInfo(PUNIFONTOBJ font, DWORD infoId, PVOID data, DWORD dataSize, PDWORD needed) {
  if (font == nullptr || infoId != UFO_GETINFO_STDVARIABLE || data == nullptr ||
      dataSize < sizeof(GETINFO_STDVAR)) {
    if (needed != nullptr) *needed = sizeof(GETINFO_STDVAR);
    return FALSE;
  }
  const auto* owner = reinterpret_cast<const HostFont*>(font);
  auto* request = static_cast<GETINFO_STDVAR*>(data);
  // The request ends in an array whose length the caller states. This works out how many entries
  // the buffer can really hold, and a larger stated count is refused before any entry is touched.
  const size_t room = (dataSize - offsetof(GETINFO_STDVAR, StdVar)) / sizeof(request->StdVar[0]);
  if (request->dwNumOfVariable > room) return FALSE;
  for (DWORD i = 0; i < request->dwNumOfVariable; ++i) {
    auto& variable = request->StdVar[i];
    switch (variable.dwStdVarID) {
      case FNT_INFO_FONTHEIGHT:
        variable.lStdVariable = owner->height;
        break;
      case FNT_INFO_FONTWIDTH:
      case FNT_INFO_FONTMAXWIDTH:
        variable.lStdVariable = owner->width;
        break;
      // An unknown variable reads 0 and does not fail the request, so the variables after it are
      // still answered.
      default:
        variable.lStdVariable = 0;
        break;
    }
  }
  return TRUE;
}

// Connects the engine to the driver's hooks and the trace, and disconnects it again.
class EngineSession {
 public:
  // The observer holds a reference to the trace, so the trace must outlive this object.
  EngineSession(const std::vector<DRVFN>& hooks, SURFOBJ* surface, Trace& trace) {
    RegisterDriverHooks(hooks.data(), static_cast<ULONG>(hooks.size()), surface);
    SetEngineObserver([&trace](const std::string& line) { trace.Add(line); });
  }
  ~EngineSession() {
    // Undone in the reverse of the order it was set up, and also when a page throws out of the
    // document.
    SetEngineObserver({});
    RegisterDriverHooks(nullptr, 0, nullptr);
  }
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;
};

// One run of one plug-in object. Run, Devmodes and DefaultRecord are alternative ways through it,
// going to different depths, and each ends by releasing the plug-in. The job, the output and the
// module are held by reference and must outlive the session.
class Session {
 public:
  Session(const JobSpec& job, JobOutput& output, const ModuleHandle& module,
          const std::string& modulePath, const PrivateFieldResolver& resolver,
          const PlayOptions& options = {})
      : job_(job),
        output_(output),
        module_(module),
        modulePath_(modulePath),
        resolver_(resolver),
        options_(options),
        device_(job, output.trace) {}

  // Matters when a step threw: DisableDriverAndRelease sets the pointer to null after its own
  // Release, so the reference is not given back twice.
  ~Session() {
    if (plugin_ != nullptr) plugin_->Release();
  }

  void Run() {
    for (const std::string& note : job_.notes) output_.trace.Add(note);
    CreatePlugin();
    Publish();
    AskInfo();
    EnableDriver();
    PrepareDevmodes();
    EnablePdev();
    ReportDms();
    PlayDocument();
    DisablePdev();
    DisableDriverAndRelease();
    // Each page was sent on when it was done; this sends what EndDoc and the disabling steps
    // spooled after the last one.
    if (options_.sink) device_.SendSpool(options_.sink);
    output_.stream = std::move(device_.spool());
  }

  // As far as the job's devmodes: what the job would run with after DEFAULT and MERGE.
  JobDevmodes Devmodes() {
    CreatePlugin();
    Publish();
    AskInfo();
    EnableDriver();
    PrepareDevmodes();
    // The plug-in can go before the result is built, because both devmodes are the device's own
    // copies.
    DisableDriverAndRelease();
    return {device_.publicDevmode(), device_.privateDevmode()};
  }

  // Only as far as the private devmode: the factory, the host's services, SIZE and DEFAULT.
  std::vector<std::uint8_t> DefaultRecord() {
    CreatePlugin();
    Publish();
    DWORD size = 0;
    HRESULT hr = CallDevMode(OEMDM_SIZE, nullptr, nullptr, size);
    // There is no fallback size here, unlike in PrepareDevmodes: the caller wants the plug-in's
    // own default record, and one of a guessed size would not be that.
    if (FAILED(hr) || size == 0 || size > kLargestPrivateDevmode) {
      throw HostError("the plug-in does not size its private devmode (" + HrText(hr) + ")");
    }
    std::vector<std::uint8_t> record(size, 0);
    hr = CallDevMode(OEMDM_DEFAULT, nullptr, record.data(), size);
    if (FAILED(hr)) {
      throw HostError("the plug-in made no default private devmode (" + HrText(hr) + ")");
    }
    DisableDriverAndRelease();
    return record;
  }

 private:
  void CreatePlugin() {
    auto getClassObject = module_.Export<PFN_DllGetClassObject>("DllGetClassObject", modulePath_);
    // Looked up before any object exists, so a module without this export is refused at the start
    // and not after the job has been played.
    canUnloadNow_ = module_.Export<PFN_DllCanUnloadNow>("DllCanUnloadNow", modulePath_);
    IClassFactory* factory = nullptr;
    HRESULT hr =
        getClassObject(kRenderPluginClassId, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr) || factory == nullptr) {
      throw HostError("the plug-in module offers no class factory (" + HrText(hr) + ")");
    }
    hr = factory->CreateInstance(nullptr, IID_IPrintOemUni, reinterpret_cast<void**>(&plugin_));
    // The factory is not needed again, and it is released whether or not it made an object. A
    // reference kept here could make DllCanUnloadNow refuse at the end.
    factory->Release();
    if (FAILED(hr) || plugin_ == nullptr) {
      // A failing CreateInstance may have left something in the pointer; clearing it keeps the
      // destructor from calling Release on it.
      plugin_ = nullptr;
      throw HostError("the plug-in's class factory made no object (" + HrText(hr) + ")");
    }
  }

  void Publish() {
    const HRESULT hr = plugin_->PublishDriverInterface(device_.services());
    trace("PublishDriverInterface result " + HrText(hr));
    if (FAILED(hr)) throw HostError("the plug-in refused the host's services (" + HrText(hr) + ")");
  }

  // Asks three questions and traces the answers as one line. A failed answer does not stop the
  // job; without a signature, CheckStoredRecord leaves out its signature comparison.
  void AskInfo() {
    std::string line = "GetInfo";
    static constexpr std::pair<DWORD, const char*> kModes[] = {
        {OEMGI_GETSIGNATURE, "signature"},
        {OEMGI_GETINTERFACEVERSION, "interface"},
        {OEMGI_GETVERSION, "version"}};
    for (const auto& [mode, name] : kModes) {
      DWORD value = 0;
      DWORD needed = 0;
      const HRESULT hr = plugin_->GetInfo(mode, &value, sizeof value, &needed);
      line += std::string(" ") + name + "=" + (SUCCEEDED(hr) ? Hex32(value) : "failed");
      if (mode == OEMGI_GETSIGNATURE && SUCCEEDED(hr)) signature_ = value;
    }
    trace(line);
  }

  void EnableDriver() {
    DRVENABLEDATA data{};
    const HRESULT hr = plugin_->EnableDriver(PRINTER_OEMINTF_VERSION, sizeof data, &data);
    if (FAILED(hr)) throw HostError("the plug-in's EnableDriver failed (" + HrText(hr) + ")");
    // Copies the table, so Hook searches the session's own list. With no table the list stays
    // empty and every function comes from the host.
    if (data.pdrvfn != nullptr) hooks_.assign(data.pdrvfn, data.pdrvfn + data.c);
    trace("EnableDriver hooks " + std::to_string(hooks_.size()));
  }

  // One DevMode call of the plug-in. `size` goes in as the buffer's size and, on success, comes
  // back as the size the plug-in put there. The public devmode goes out as a copy of the current
  // one, so fields the plug-in leaves alone keep their values, and the device takes the copy over
  // only when the call succeeds.
  HRESULT CallDevMode(DWORD mode, void* in, void* out, DWORD& size) {
    DEVMODEW publicOut = device_.publicDevmode();
    OEMDMPARAM param{};
    param.cbSize = sizeof param;
    param.pdriverobj = device_.devobj();
    param.hPrinter = device_.devobj()->hPrinter;
    param.hModule = module_.get();
    param.pPublicDMIn = &device_.publicDevmode();
    param.pPublicDMOut = &publicOut;
    param.pOEMDMIn = in;
    param.pOEMDMOut = out;
    param.cbBufSize = size;
    const HRESULT hr = plugin_->DevMode(mode, &param);
    if (SUCCEEDED(hr)) {
      device_.publicDevmode() = publicOut;
      size = param.cbBufSize;
    }
    return hr;
  }

  // SIZE, DEFAULT, the job's fields, then MERGE with the job's stored record or the default.
  void PrepareDevmodes() {
    DWORD size = 0;
    HRESULT hr = CallDevMode(OEMDM_SIZE, nullptr, nullptr, size);
    trace("DevMode SIZE result " + HrText(hr) + " size " + std::to_string(size));
    // The fallback also covers a size that cannot be believed, so the job goes on with a record
    // the host can allocate.
    if (FAILED(hr) || size == 0 || size > kLargestPrivateDevmode) {
      size = kFallbackPrivateDevmodeSize;
    }

    std::vector<std::uint8_t> record(size, 0);
    // A separate variable, because CallDevMode may overwrite it. `size` must go on meaning the
    // length of the record for the check and the calls below.
    DWORD bufferSize = size;
    hr = CallDevMode(OEMDM_DEFAULT, nullptr, record.data(), bufferSize);
    trace("DevMode DEFAULT result " + HrText(hr));
    // A failed DEFAULT may have filled part of the record; zeros are a known start for the job's
    // fields.
    if (FAILED(hr)) std::fill(record.begin(), record.end(), 0);
    ApplyPrivateFields(job_, resolver_, record);

    // Has to come before MERGE, which would take the bytes as settings.
    if (job_.devmode.privateRecord) CheckStoredRecord(*job_.devmode.privateRecord, size);
    std::vector<std::uint8_t> input = job_.devmode.privateRecord.value_or(record);
    // The output buffer starts as the defaults with the job's fields, not as zeros, so whatever
    // MERGE does not write keeps those values.
    std::vector<std::uint8_t> merged = record;
    bufferSize = size;
    hr = CallDevMode(OEMDM_MERGE, input.data(), merged.data(), bufferSize);
    trace("DevMode MERGE result " + HrText(hr));
    device_.publicDevmode().dmDriverExtra = static_cast<WORD>(size);
    // When MERGE fails, the job runs with the defaults and its own fields, without the stored
    // record.
    device_.SetPrivateDevmode(SUCCEEDED(hr) ? std::move(merged) : std::move(record));
    // Comes after both devmodes are final; EnablePdev then hands the resulting structures to the
    // plug-in.
    device_.ComputeDeviceInfo();
  }

  // A stored record the plug-in would merge must be one of its own records: the plug-in's size,
  // the same size in the record's header and the plug-in's signature. Anything else (a print
  // stream, two stray bytes) would be merged as if it were settings.
  void CheckStoredRecord(const std::vector<std::uint8_t>& stored, DWORD size) const {
    const auto fail = [&](const std::string& what) {
      throw JobFileError(job_.sourceName, "devmode.privateRecord",
                         "not a private devmode of the plug-in: " + what);
    };
    if (stored.size() != size) {
      fail(std::to_string(stored.size()) + " bytes, the plug-in's record has " +
           std::to_string(size));
    }
    OEM_DMEXTRAHEADER header{};
    std::memcpy(&header, stored.data(), sizeof header);
    if (header.dwSize != size) {
      fail("its header gives a size of " + std::to_string(header.dwSize) +
           " bytes, the record has " + std::to_string(size));
    }
    // Compared only when the plug-in gave its signature in AskInfo.
    if (signature_ && header.dwSignature != *signature_) {
      fail("its signature is " + Hex32(header.dwSignature) + ", the plug-in's is " +
           Hex32(*signature_));
    }
  }

  // Gives the plug-in the device's GDIINFO and DEVINFO to change in place and keeps the PDEV it
  // returns in the device object, where later calls find it. ResetDevice calls this again for new
  // paper.
  void EnablePdev() {
    std::u16string printer = Utf8ToUtf16(CurrentEnvironment().printer.name);
    PDEVOEM pdev = nullptr;
    GDIINFO& gdi = device_.gdiInfo();
    DEVINFO& devinfo = device_.devInfo();
    const HRESULT hr =
        plugin_->EnablePDEV(device_.devobj(), printer.data(), 0, nullptr, sizeof gdi, &gdi,
                            sizeof devinfo, &devinfo, device_.hostFunctions(), &pdev);
    if (FAILED(hr) || pdev == nullptr) {
      // No half-made PDEV stays behind in the device object when the call fails.
      device_.devobj()->pdevOEM = nullptr;
      throw HostError("the plug-in's EnablePDEV failed (" + HrText(hr) + ")");
    }
    device_.devobj()->pdevOEM = pdev;
    char line[320];
    std::snprintf(line, sizeof line,
                  "EnablePDEV GDIINFO ulHorzRes=%u ulVertRes=%u ptlPhysOffset=%d,%d "
                  "szlPhysSize=%d,%d ulNumColors=%u cBitsPixel=%u flHTFlags=0x%X DEVINFO "
                  "flGraphicsCaps=0x%X",
                  gdi.ulHorzRes, gdi.ulVertRes, gdi.ptlPhysOffset.x, gdi.ptlPhysOffset.y,
                  gdi.szlPhysSize.cx, gdi.szlPhysSize.cy, gdi.ulNumColors, gdi.cBitsPixel,
                  gdi.flHTFlags, devinfo.flGraphicsCaps);
    trace(line);
  }

  void ReportDms() {
    DWORD flags = 0;
    DWORD needed = 0;
    const HRESULT hr = plugin_->DriverDMS(device_.devobj(), &flags, sizeof flags, &needed);
    trace("DriverDMS result " + HrText(hr) + " flags " + Hex32(flags));
    // A failed call counts as no hooks reported, so PlayDocument may band the pages.
    dmsFlags_ = SUCCEEDED(hr) ? flags : 0;
  }

  // The plug-in's hook for a function index, or the host's own implementation.
  template <typename F>
  F Hook(ULONG index) const {
    // The first entry for the index with a function wins; an entry without one is passed over and
    // the host's function serves. F and the index must belong together, as in
    // Hook<PFN_DrvEscape>(INDEX_DrvEscape), since the cast checks nothing.
    for (const auto& entry : hooks_) {
      if (entry.iFunc == index && entry.pfn != nullptr) return reinterpret_cast<F>(entry.pfn);
    }
    return reinterpret_cast<F>(HostFunction(index));
  }

  void PlayDocument() {
    // The engine realizes brushes and breaks its own drawing into calls through the driver's
    // hooks, and its events go to the trace, for the length of the document.
    EngineSession engine(hooks_, device_.surface(), output_.trace);
    // Set before StartDoc, because the description's set-up commands may contain callbacks too;
    // they go through the same Callback as those of the pages.
    device_.callbackHandler = [this](DWORD callback, const std::vector<DWORD>& params) {
      Callback(callback, params);
    };
    SURFOBJ* surface = device_.surface();
    std::u16string document = Utf8ToUtf16(CurrentEnvironment().job.document);
    const BOOL started = Hook<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(surface, document.data(),
                                                                  CurrentEnvironment().job.id);
    trace(std::string("StartDoc result ") + (started ? "1" : "0"));
    // A plug-in that hooks the drawing calls in DriverDMS manages the page surface itself (it
    // draws the page in VQ-GL/2) and gets whole pages, as GDI never bands a device-managed
    // surface: its band hook leaves the page's end to SendPage.
    const bool banded = job_.description.bands > 0 && dmsFlags_ == 0;
    // The device is told as well, so that it does not count bands for a page that is sent whole.
    if (job_.description.bands > 0 && !banded) {
      device_.bandsPerPage = 1;
      trace("pages are not banded: the plug-in manages the page surface");
    }
    // A job's pages come from its source one at a time when it has one, each played and sent
    // on before the next is made.
    Page given;
    // The loop ends inside: when the page source answers false, or without a source after the last
    // page of the job. With a source, job_.pages is not read.
    for (size_t i = 0;; ++i) {
      const Page* page = nullptr;
      if (options_.pages) {
        // A fresh page each time, so the calls and the reset of the page before cannot carry over.
        given = Page{};
        if (!options_.pages(given)) break;
        page = &given;
      } else {
        if (i >= job_.pages.size()) break;
        page = &job_.pages[i];
      }
      // Counted from 1, while the key paths in messages count from 0: the first page is number 1
      // and `pages[0]`.
      device_.pageNumber = static_cast<LONG>(i + 1);
      // Has to come before the page starts, because the reset enables a new PDEV and starts the
      // document on it.
      if (page->reset) ResetDevice(*page->reset);
      if (banded) {
        PlayBandedPage(i, *page);
      } else {
        Hook<PFN_DrvStartPage>(INDEX_DrvStartPage)(surface);
        PlayCalls(i, *page, DrawArea{SurfaceRect(), "page"});
        Hook<PFN_DrvSendPage>(INDEX_DrvSendPage)(surface);
      }
      NoteMissingWatermark(i);
      if (options_.sink) device_.SendSpool(options_.sink);
      if (options_.pageSent) options_.pageSent(i + 1);
    }
    given = Page{};
    Hook<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(surface, 0);
  }

  // A page on other paper: the device context is reset as GDI's ResetDC resets it. A new PDEV
  // is enabled for the page's devmode, the plug-in carries its state over from the old one
  // (ResetPDEV), the old one is disabled, and the document starts again on the new one, its
  // paper's set-up sent before the page; the job, its pages and its stream go on.
  void ResetDevice(const PageReset& reset) {
    DEVMODEW& devmode = device_.publicDevmode();
    const DEVMODEW& wanted = reset.publicDevmode;
    const bool samePaper = devmode.dmPaperSize == wanted.dmPaperSize &&
                           devmode.dmOrientation == wanted.dmOrientation &&
                           devmode.dmPaperWidth == wanted.dmPaperWidth &&
                           devmode.dmPaperLength == wanted.dmPaperLength;
    // Nothing is reset when the paper, the orientation and the features already match. The form
    // name is not compared, so a new name alone does not enable a new PDEV.
    if (samePaper && reset.features == device_.job().description.features) return;
    // The new job is put together part by part rather than copied whole, which leaves out the
    // pages and notes: the pages go on being read from job_.
    auto job = std::make_unique<JobSpec>();
    job->sourceName = job_.sourceName;
    job->baseDirectory = job_.baseDirectory;
    job->environment = job_.environment;
    job->description = job_.description;
    job->description.features = reset.features;
    job->devmode = job_.devmode;
    devmode.dmPaperSize = wanted.dmPaperSize;
    devmode.dmPaperWidth = wanted.dmPaperWidth;
    devmode.dmPaperLength = wanted.dmPaperLength;
    devmode.dmOrientation = wanted.dmOrientation;
    std::copy(std::begin(wanted.dmFormName), std::end(wanted.dmFormName),
              std::begin(devmode.dmFormName));
    // Adds the bits of the fields just copied where the page's devmode sets them; bits already set
    // stay set, and other bits of the page's devmode are ignored.
    devmode.dmFields |= wanted.dmFields & (DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH |
                                           DM_ORIENTATION | DM_FORMNAME);
    trace("ResetDC paper " + std::to_string(devmode.dmPaperSize) + " orientation " +
          std::to_string(devmode.dmOrientation));
    device_.UseJob(*job);
    // A copy taken before EnablePdev overwrites pdevOEM in the device's own object. Through it
    // ResetPDEV sees the old and the new PDEV side by side, and DisablePDEV then ends the old one.
    DEVOBJ old = *device_.devobj();
    device_.ComputeDeviceInfo();
    EnablePdev();
    const HRESULT hr = plugin_->ResetPDEV(&old, device_.devobj());
    trace("ResetPDEV result " + HrText(hr));
    plugin_->DisablePDEV(&old);
    // Done after UseJob has moved the device to the new job, so the job of an earlier reset is
    // freed when the device no longer uses it.
    resetJob_ = std::move(job);
    // The document goes on on the new device context: GDI starts it again there with no job
    // id, and the host's StartDoc then sends the new paper's document set-up (not the job's).
    std::u16string document = Utf8ToUtf16(CurrentEnvironment().job.document);
    const BOOL started =
        Hook<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(device_.surface(), document.data(), 0);
    trace(std::string("StartDoc result ") + (started ? "1" : "0"));
  }

  // Read from the surface at each use, since a reset may change its size. The right and bottom
  // edges are exclusive.
  RECTL SurfaceRect() {
    const SIZEL size = device_.surface()->sizlBitmap;
    return RECTL{0, 0, size.cx, size.cy};
  }

  // The page's calls, each drawing call clipped to `area`.
  void PlayCalls(size_t page, const Page& played, const DrawArea& area) {
    const auto& calls = played.calls;
    for (size_t c = 0; c < calls.size(); ++c) {
      // Kept for the errors of the call about to be played: the second call of the first page is
      // `pages[0].calls[1]`.
      callPath_ = "pages[" + std::to_string(page) + "].calls[" + std::to_string(c) + "]";
      Play(calls[c], area);
    }
  }

  // A banded page: the page's calls are played once per band, as GDI replays a page for every
  // band, each drawing call clipped to the band (the rows from the band origin that a band of
  // the host's page surface holds), until the band origin reads (-1, -1). A host that never
  // reports the end is cut off.
  void PlayBandedPage(size_t page, const Page& calls) {
    SURFOBJ* surface = device_.surface();
    POINTL origin{0, 0};
    if (!Hook<PFN_DrvStartBanding>(INDEX_DrvStartBanding)(surface, &origin)) {
      throw HostError("StartBanding failed on page " + std::to_string(page + 1));
    }
    // One pass more than there are bands: with 4 bands, NextBand should report the end on pass 4,
    // and a page still going after pass 5 is an error.
    const int limit = device_.bandsPerPage + 1;
    for (int band = 0; band < limit; ++band) {
      trace("band " + std::to_string(origin.x) + "," + std::to_string(origin.y));
      const RECTL surfaceRect = SurfaceRect();
      const LONG rows = render::BandRows(surfaceRect.bottom, device_.bandsPerPage);
      // The sum is made in 64 bits so that it cannot overflow a LONG, then held to the surface:
      // with 300 rows a band on a surface 1000 high, an origin of 900 gives rows 900 to 1000.
      const RECTL rect{origin.x, origin.y, surfaceRect.right,
                       static_cast<LONG>(std::min<std::int64_t>(std::int64_t{origin.y} + rows,
                                                                surfaceRect.bottom))};
      PlayCalls(page, calls, DrawArea{render::Intersect(rect, surfaceRect), "band"});
      if (!Hook<PFN_DrvNextBand>(INDEX_DrvNextBand)(surface, &origin)) {
        throw HostError("NextBand failed on page " + std::to_string(page + 1));
      }
      if (origin.x == -1 && origin.y == -1) return;
    }
    throw HostError("the band loop of page " + std::to_string(page + 1) + " did not end");
  }

  // Runs for a page's own callbacks and for those the device meets in its command sequences. It
  // compares the length of the spool before and after to learn whether the plug-in wrote anything.
  void Callback(DWORD callback, const std::vector<DWORD>& params) {
    // The plug-in takes a pointer it could write through, so it gets a copy and the job stays as
    // it was read.
    std::vector<DWORD> copy = params;
    INT result = 0;
    const size_t before = device_.spool().size();
    plugin_->CommandCallback(device_.devobj(), callback, static_cast<DWORD>(copy.size()),
                             copy.empty() ? nullptr : copy.data(), &result);
    // The plug-in never reports what a callback did; a callback that wrote nothing is said so,
    // with the reason where the features and the devmode tell it.
    if (device_.spool().size() == before) {
      const std::string reason = SilentCallbackReason(callback);
      trace("callback " + std::to_string(callback) + " wrote nothing" +
            (reason.empty() ? "" : " (" + reason + ")"));
    }
  }

  // The private devmode field of that name as a 32-bit number, where the resolver knows it.
  std::optional<std::int32_t> DevmodeNumber(const std::string& name) {
    if (!resolver_) return std::nullopt;
    const auto place = resolver_(name, std::nullopt);
    const auto& record = device_.privateDevmode();
    // The offset is compared with the size first; otherwise the subtraction after it would wrap
    // round for an offset beyond the record.
    if (!place || place->kind != PrivateFieldPlace::Kind::Int32 || place->offset > record.size() ||
        record.size() - place->offset < 4) {
      return std::nullopt;
    }
    // Puts the number together from its highest byte down, the reverse of PutLittleEndian: 2C 01
    // 00 00 gives 300.
    std::uint32_t word = 0;
    for (int i = 3; i >= 0; --i)
      word = (word << 8) | record[place->offset + static_cast<size_t>(i)];
    return static_cast<std::int32_t>(word);
  }

  // A page whose devmode asks for a watermark that the job's kind rules out is said so: a RAW
  // job goes to the printer as it was spooled, and the watermark is drawn only on the way.
  void NoteMissingWatermark(size_t page) {
    const std::string& datatype = CurrentEnvironment().job.datatype;
    // Only the first three letters count, so variants such as "RAW [FF appended]" are taken as RAW
    // too.
    const bool raw = datatype.size() >= 3 && jobfile::SameLetters(datatype.substr(0, 3), "RAW");
    if (raw && DevmodeNumber("watermarkEnabled").value_or(0) != 0) {
      trace("page " + std::to_string(page + 1) +
            " has no watermark (the job is RAW and prints as it was spooled)");
    }
  }

  // Why a callback that wrote nothing had nothing to write, as far as the printer features and
  // the devmode tell it; empty where the host cannot tell.
  std::string SilentCallbackReason(DWORD callback) {
    // Taken from the device's job rather than job_, so that the selections of the last reset are
    // the ones examined.
    const auto& features = device_.job().description.features;
    const auto option = [&](const char* feature) -> std::optional<std::string> {
      const auto found = features.find(feature);
      // A feature with an empty selection is treated like one that is not there.
      if (found == features.end() || found->second.empty()) return std::nullopt;
      return found->second;
    };
    const auto is = [&](const char* feature, std::initializer_list<const char*> keywords) {
      const auto value = option(feature);
      if (!value) return false;
      for (const char* keyword : keywords) {
        if (jobfile::SameLetters(*value, keyword)) return true;
      }
      return false;
    };
    const auto selects = [&](const char* feature, const char* keyword) {
      return std::string("the ") + feature + " feature does not select " + keyword;
    };
    switch (callback) {
      case 3:
        if (!is("VQBornOnDate", {"VQBOD"})) return selects("VQBornOnDate", "VQBOD");
        break;
      case 4: {
        // An optional without a value does not equal 0, so a field the resolver does not know
        // gives no reason here; a known zero does.
        if (DevmodeNumber("jobRetentionInstalled") == 0) {
          return "job retention is not installed in the private devmode";
        }
        const auto requirement = DevmodeNumber("retentionRequirement");
        if (requirement && *requirement != 0 && !is("JobRetention", {"INSTALLED", "TRUE"})) {
          return "no JobRetention feature installed";
        }
        if (DevmodeNumber("retentionCapability") == 0 &&
            !is("PrinterHardDisk", {"INSTALLED", "TRUE"})) {
          return "no PrinterHardDisk feature installed";
        }
        const auto needed = DevmodeNumber("retentionMemoryRequired");
        const auto installed = DevmodeNumber("installedMemory");
        // Compared only when both numbers are known, and quoted as they stand in the record.
        if (needed && installed && *needed > *installed) {
          return "the job needs " + std::to_string(*needed) + " of memory, the printer has " +
                 std::to_string(*installed);
        }
        break;
      }
      case 5:
        if (!is("VQJobByJobOverride", {"JBJO"})) return selects("VQJobByJobOverride", "JBJO");
        break;
      case 10:
        if (!option("VQSendPJLUsageCmd")) return "no VQSendPJLUsageCmd feature";
        break;
      case 14:
        if (!option("VQSpeedMech")) return "no VQSpeedMech feature";
        break;
      case 9:
        if (!option("ActualCustomRange")) return "no ActualCustomRange feature";
        break;
      case 16:
        if (!is("VQMediaWidthSensor", {"True"})) return selects("VQMediaWidthSensor", "True");
        break;
      // Known callbacks for which the host has no explanation: they leave the switch and return an
      // empty reason, which keeps them apart from the unknown numbers below.
      case 1:
      case 2:
      case 8:
      case 11:
      case 12:
      case 13:
      case 20:
        break;
      default:
        return "callback " + std::to_string(callback) + " is not one the plug-in handles";
    }
    return {};
  }

  // Hands a call to the method for its kind. The area matters to drawing calls alone; the other
  // kinds are not clipped, so on a banded page they run again in full for every band.
  void Play(const PageCall& call, const DrawArea& area) {
    switch (call.kind) {
      case PageCall::Kind::Escape:
        return PlayEscape(call);
      case PageCall::Kind::Callback:
        trace("callback " + std::to_string(call.callback));
        return Callback(call.callback, call.params);
      case PageCall::Kind::HalftonePattern:
        return PlayHalftonePattern(call);
      case PageCall::Kind::SendFontCmd:
        return PlaySendFontCmd(call);
      case PageCall::Kind::Draw:
        return PlayDraw(call.draw, area);
    }
  }

  void PlayDraw(const DrawCall& call, const DrawArea& area) {
    const LONG dpi = job_.description.resolution;
    // The player gets its driver functions through Hook, so a drawing call reaches the plug-in
    // where it has a hook and the host where it has none.
    DrawPlayer player(
        device_.surface(), area, SIZEL{dpi, dpi}, [this](ULONG index) { return Hook<PFN>(index); },
        plugin_, output_.trace);
    try {
      player.Play(call);
    } catch (const DrawCallError& error) {
      // The drawing error says what is wrong but not where; the job file and the path of the
      // current call are added here.
      throw JobFileError(job_.sourceName, callPath_, error.what());
    }
  }

  void PlayEscape(const PageCall& call) {
    std::vector<std::uint8_t> input = call.input.value_or(Bytes{});
    std::vector<std::uint8_t> out(call.outputSize.value_or(0), call.outputFill);
    // Gives an empty buffer an address. An absent buffer must reach the plug-in as null, while one
    // that is present but empty must not, and an empty vector's data() may be null.
    std::uint8_t none = 0;
    void* inputPointer = call.input ? (input.empty() ? &none : input.data()) : nullptr;
    void* outputPointer = call.outputSize ? (out.empty() ? &none : out.data()) : nullptr;
    const ULONG result = Hook<PFN_DrvEscape>(INDEX_DrvEscape)(
        device_.surface(), call.escape, static_cast<ULONG>(input.size()), inputPointer,
        static_cast<ULONG>(out.size()), outputPointer);
    // The whole output buffer is traced, not just what the plug-in wrote, so untouched bytes show
    // up as the job's fill value.
    trace("escape " + std::to_string(call.escape) + " result " + std::to_string(result) +
          " output " + output_.trace.Data(out.data(), out.size()));
  }

  void PlayHalftonePattern(const PageCall& call) {
    // One byte per cell, each pattern rounded up to a multiple of 4: 3 by 3 cells make 9, rounded
    // to 12, and two such patterns take 24 bytes.
    const std::uint64_t bytes =
        ((std::uint64_t{call.width} * call.height + 3) / 4) * 4 * call.count;
    if (bytes > (64u << 20)) {
      throw JobFileError(job_.sourceName, callPath_, "the pattern would exceed 64 MiB");
    }
    std::vector<std::uint8_t> pattern(static_cast<size_t>(bytes), 0);
    std::uint8_t none = 0;
    const HRESULT hr =
        plugin_->HalftonePattern(device_.devobj(), pattern.empty() ? &none : pattern.data(),
                                 call.width, call.height, call.count, 0, nullptr, 0);
    // Only S_OK hands the pattern to the device; another success code such as S_FALSE does not.
    if (hr == S_OK) device_.halftonePattern = {pattern, call.width, call.height};
    trace("HalftonePattern result " + HrText(hr) + " pattern " +
          output_.trace.Data(pattern.data(), pattern.size()));
  }

  void PlaySendFontCmd(const PageCall& call) {
    HostFont font;
    font.object.pfnGetInfo = FontInfo;
    font.height = call.fontHeight;
    font.width = call.fontWidth;
    // The size is given twice: the font object answers the plug-in's questions through FontInfo,
    // and the device keeps its own copy.
    device_.fontHeight = call.fontHeight;
    device_.fontWidth = call.fontWidth;
    // A writable copy whose length is passed on its own, so the template may contain NUL bytes.
    std::vector<BYTE> command(call.fontTemplate.begin(), call.fontTemplate.end());
    FINVOCATION invocation{static_cast<DWORD>(command.size()),
                           command.empty() ? nullptr : command.data()};
    const HRESULT hr = plugin_->SendFontCmd(device_.devobj(), &font.object, &invocation);
    trace("SendFontCmd result " + HrText(hr));
  }

  void DisablePdev() {
    plugin_->DisablePDEV(device_.devobj());
    device_.devobj()->pdevOEM = nullptr;
  }

  // The last step of all three ways through the session. The order matters: the module is asked
  // whether it can be unloaded after the host has given up its reference, so any answer but S_OK
  // points to something still held, and the job fails.
  void DisableDriverAndRelease() {
    plugin_->DisableDriver();
    const ULONG left = plugin_->Release();
    // Cleared before the check below can throw, so the destructor does not release the object a
    // second time.
    plugin_ = nullptr;
    trace("Release count " + std::to_string(left));
    const HRESULT unload = canUnloadNow_();
    trace("DllCanUnloadNow result " + HrText(unload));
    if (unload != S_OK) {
      throw HostError("the plug-in module cannot be unloaded after the job (DllCanUnloadNow " +
                      HrText(unload) + ")");
    }
  }

  void trace(std::string line) { output_.trace.Add(std::move(line)); }

  const JobSpec& job_;
  JobOutput& output_;
  const ModuleHandle& module_;
  const std::string& modulePath_;
  const PrivateFieldResolver& resolver_;
  const PlayOptions& options_;
  std::unique_ptr<JobSpec> resetJob_;  // the job as the last reset of the device context has it
  // Declared after resetJob_ and so destroyed before it: the device may still use that job until
  // it is gone itself.
  HostDevice device_;
  IPrintOemUni* plugin_ = nullptr;
  PFN_DllCanUnloadNow canUnloadNow_ = nullptr;
  std::vector<DRVFN> hooks_;
  std::optional<DWORD> signature_;  // the plug-in's GetInfo signature
  DWORD dmsFlags_ = 0;              // the hooks DriverDMS reported
  std::string callPath_;            // the job-file path of the call being played, for messages
};

// Registry changes made during the job go to its trace.
class RegistryTrace {
 public:
  // The observer keeps a reference to the trace and is taken away by the destructor, so this
  // object must end before the trace does.
  explicit RegistryTrace(Trace& trace) {
    SetRegistryWriteObserver([&trace](const RegistryWrite& write) {
      switch (write.kind) {
        case RegistryWrite::Kind::CreateKey:
          trace.Add("registry create " + write.key);
          break;
        case RegistryWrite::Kind::SetValue:
          trace.Add("registry set " + write.key + " value \"" + write.valueName + "\" type " +
                    std::to_string(write.value.type) + " data " +
                    trace.Data(write.value.data.data(), write.value.data.size()));
          break;
        case RegistryWrite::Kind::DeleteValue:
          trace.Add("registry delete " + write.key + " value \"" + write.valueName + "\"");
          break;
      }
    });
  }
  ~RegistryTrace() { SetRegistryWriteObserver({}); }
  RegistryTrace(const RegistryTrace&) = delete;
  RegistryTrace& operator=(const RegistryTrace&) = delete;
};

// What the plug-in says about itself through the machine's debug output goes to the trace.
class DebugOutputTrace {
 public:
  explicit DebugOutputTrace(Trace& trace) {
    SetDebugOutputObserver([&trace](const std::string& text) {
      // The line ends are cut because each entry of the trace is one line: "ready\r\n" becomes
      // "debug ready".
      std::string line = text;
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      trace.Add("debug " + line);
    });
  }
  ~DebugOutputTrace() { SetDebugOutputObserver({}); }
  DebugOutputTrace(const DebugOutputTrace&) = delete;
  DebugOutputTrace& operator=(const DebugOutputTrace&) = delete;
};

}  // namespace

// Writes the job's private fields into `record` in the order the job lists them, so where two
// overlap the later one wins. A field that is unknown, unsuitable or too long throws JobFileError
// with its key path; the record's size does not change.
void ApplyPrivateFields(const JobSpec& job, const PrivateFieldResolver& resolver,
                        std::vector<std::uint8_t>& record) {
  for (const auto& field : job.devmode.privateFields) {
    const std::string path =
        field.offset ? "devmode.private[\"" + field.name + "\"]" : "devmode.private." + field.name;
    std::optional<PrivateFieldPlace> place;
    if (resolver) place = resolver(field.name, field.offset);
    if (!place) {
      // A name the resolver does not know is an error, while a decimal offset says by itself where
      // the bytes go.
      if (!field.offset) throw JobFileError(job.sourceName, path, "unknown private devmode field");
      // A field the layout does not describe: 32-bit numbers, or UTF-16 text.
      place = PrivateFieldPlace{
          *field.offset,
          field.kind == PrivateField::Kind::Text    ? PrivateFieldPlace::Kind::Text16
          : field.kind == PrivateField::Kind::Array ? PrivateFieldPlace::Kind::Int32Array
                                                    : PrivateFieldPlace::Kind::Int32,
          record.size()};
    }
    // A secret comes back as the text that stood for it where it was shown: the field keeps
    // the value it has.
    if (place->hidden != nullptr && field.kind == PrivateField::Kind::Text &&
        field.text == place->hidden) {
      continue;
    }
    const std::vector<std::uint8_t> bytes = EncodeField(field, *place, job.sourceName, path);
    // Compared by subtraction so that a huge offset cannot wrap round: in a record of 100 bytes, 4
    // bytes at offset 98 fail because only 2 are left.
    if (place->offset > record.size() || bytes.size() > record.size() - place->offset) {
      throw JobFileError(
          job.sourceName, path,
          "does not fit the private devmode of " + std::to_string(record.size()) + " bytes");
    }
    std::memcpy(record.data() + place->offset, bytes.data(), bytes.size());
  }
}

// Reads the first page at once, so a fault in it comes up before the job starts, and returns a
// source that hands out that page before asking `next` for more. With no page at all the returned
// function is empty; the caller must check for that, as PlayDocument takes an empty source to mean
// the pages of the job.
std::function<bool(Page& page)> WithFirstPageRead(std::function<bool(Page& page)> next) {
  // Shared, because a std::function can be copied: all copies then see the one first page, and it
  // is handed out once.
  auto first = std::make_shared<std::optional<Page>>(Page{});
  if (!next(**first)) return {};
  return [first, next = std::move(next)](Page& page) {
    if (!first->has_value()) return next(page);
    page = std::move(**first);
    first->reset();
    return true;
  };
}

JobOutput PlayJob(const JobSpec& job, const std::string& modulePath,
                  const PrivateFieldResolver& resolver, const PlayOptions& options) {
  // Comes before the module is loaded, so that code the module runs while loading already meets
  // the job's machine.
  ResetEnvironment(job.environment);
  ModuleHandle module(modulePath);
  JobOutput output;
  output.trace.KeepData(options.traceData);
  output.trace.KeepLines(options.keepTrace);
  {
    // The inner scope ends the session and the observers before the output is returned, so nothing
    // refers to the trace any more. The module, declared outside, stays loaded while the session
    // releases the plug-in.
    RegistryTrace registryTrace(output.trace);
    DebugOutputTrace debugTrace(output.trace);
    EventLibrary eventLibrary(output.trace, job.environment.driver.eventLibrary);
    Session session(job, output, module, modulePath, resolver, options);
    session.Run();
  }
  return output;
}

std::vector<std::uint8_t> DefaultPrivateDevmode(const JobSpec& job, const std::string& modulePath) {
  ResetEnvironment(job.environment);
  ModuleHandle module(modulePath);
  JobOutput output;
  // No resolver is needed, as DefaultRecord does not apply the job's private fields.
  const PrivateFieldResolver none;
  Session session(job, output, module, modulePath, none);
  return session.DefaultRecord();
}

// Goes through the same steps as PlayJob as far as MERGE and plays no page. The trace is dropped
// with the local output, so problems reach the caller as exceptions alone.
JobDevmodes PrepareJobDevmodes(const JobSpec& job, const std::string& modulePath,
                               const PrivateFieldResolver& resolver) {
  ResetEnvironment(job.environment);
  ModuleHandle module(modulePath);
  JobOutput output;
  EventLibrary eventLibrary(output.trace, job.environment.driver.eventLibrary);
  Session session(job, output, module, modulePath, resolver);
  return session.Devmodes();
}

std::string DefaultModulePath() {
  // A path set in the environment wins without a check that the file exists; an empty value counts
  // as not set.
  if (const char* path = std::getenv("VQ_PLUGIN_MODULE"); path != nullptr && *path != 0) {
    return path;
  }
  std::vector<char> self(4096);
  // readlink adds no NUL and returns the length, from which the string is built. If it fails, the
  // directory stays "." and the search starts from the working directory.
  const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
  std::string directory = ".";
  if (length > 0) {
    std::string exe(self.data(), static_cast<size_t>(length));
    const auto slash = exe.rfind('/');
    if (slash != std::string::npos) directory = exe.substr(0, slash);
  }
  // In the build tree the module lies beside the program; installed, in the library folder
  // beside the program's folder (which holds under a staging DESTDIR as well).
  const std::string beside = directory + "/libqrnren.so";
  const std::string libraryDir = VQ_INSTALL_LIBDIR;
  // An absolute library folder is used as it is. A relative one starts beside the program's
  // folder: "lib" for a program in /usr/bin gives /usr/bin/../lib.
  const std::string installed = (!libraryDir.empty() && libraryDir.front() == '/')
                                    ? libraryDir + "/libqrnren.so"
                                    : directory + "/../" + libraryDir + "/libqrnren.so";
  // The installed module is chosen only when it exists and none lies beside the program. With
  // neither there, the path beside the program is returned, and ModuleHandle reports it when
  // loading fails.
  if (access(beside.c_str(), F_OK) != 0 && access(installed.c_str(), F_OK) == 0) return installed;
  return beside;
}

}  // namespace vq::host
