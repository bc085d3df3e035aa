/*
 * Stands in for the printing host a driver plug-in talks to: it offers a DEVOBJ with a callback
 * table, a reference-counted services object, and GDI information computed from the job. Callbacks
 * receive a DEVOBJ or SURFOBJ pointer, turn it back into a HostDevice through a registry of live
 * devices, and fail when it belongs to none. Queries are answered from the job's printer
 * description and the computed GDI information, while output is appended to the device's spool,
 * marked with the route it came by. The services object works on the same devices through the same
 * helpers. SendSpool lets the printer state follow the held bytes before they go to the sink.
 */
#include "device.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>

#include "hostfunctions.h"
#include "win32/errors.h"
#include "win32/spooler.h"
#include "win32/text.h"

namespace vq::host {
namespace {

// A function-local static is built on first use, so a device created during static initialisation
// elsewhere still finds the mutex ready. The set below relies on the same rule.
std::mutex& LiveDevicesMutex() {
  static std::mutex mutex;
  return mutex;
}
// Holds the addresses of devices between construction and destruction. Take LiveDevicesMutex
// around each use.
std::unordered_set<const HostDevice*>& LiveDevices() {
  static std::unordered_set<const HostDevice*> devices;
  return devices;
}

// The host answers a feature query with the option the printer description selects.
bool LookupSetting(HostDevice* device, PCSTR feature, PVOID output, DWORD size, PDWORD needed,
                   PDWORD optionsReturned) {
  if (device == nullptr || feature == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const auto& features = device->job().description.features;
  const auto found = features.find(feature);
  if (found == features.end()) {
    if (needed != nullptr) *needed = 0;
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The count includes the terminating null, so the option "Letter" needs 7 bytes. It is stored
  // before the buffer is checked, which lets a caller pass a null output to learn the size; that
  // call still returns false with ERROR_INSUFFICIENT_BUFFER.
  const DWORD bytes = static_cast<DWORD>(found->second.size() + 1);
  if (needed != nullptr) *needed = bytes;
  if (optionsReturned != nullptr) *optionsReturned = 1;
  if (output == nullptr || size < bytes) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  std::memcpy(output, found->second.c_str(), bytes);
  return true;
}

// Each variable is answered as one LONG, so the needed size is known before the index is looked
// at. The buffer is checked first: an unknown index gives ERROR_INVALID_PARAMETER only when the
// buffer is large enough.
bool StandardVariable(HostDevice* device, DWORD index, PVOID buffer, DWORD size, PDWORD needed) {
  if (needed != nullptr) *needed = sizeof(LONG);
  if (device == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (buffer == nullptr || size < sizeof(LONG)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  const GDIINFO& gdi = device->gdiInfo();
  const LONG resolution = device->job().description.resolution;
  LONG value = 0;
  switch (index) {
    case SVI_PHYSPAPERLENGTH:
      value = gdi.szlPhysSize.cy;
      break;
    case SVI_PHYSPAPERWIDTH:
      value = gdi.szlPhysSize.cx;
      break;
    case SVI_FONTHEIGHT:
      value = device->fontHeight;
      break;
    case SVI_FONTWIDTH:
      value = device->fontWidth;
      break;
    case SVI_TEXTYRES:
    case SVI_TEXTXRES:
    case SVI_GRAPHICSYRES:
    case SVI_GRAPHICSXRES:
      value = resolution;
      break;
    case SVI_CURSORORIGINX:
      value = gdi.ptlPhysOffset.x;
      break;
    case SVI_CURSORORIGINY:
      value = gdi.ptlPhysOffset.y;
      break;
    case SVI_PAGENUMBER:
      value = device->pageNumber;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
  }
  std::memcpy(buffer, &value, sizeof value);
  return true;
}

// The host sends a cursor move only where the caller asks for it; positions are in device
// pixels, the unit the job frame selects, counted from the printable origin, and go to the
// printer counted from its cursor origin.
INT MoveCursor(HostDevice* device, INT position, DWORD flags, char axis, DWORD sendFlag) {
  if (device == nullptr) return 0;
  if ((flags & sendFlag) != 0) {
    // Comes ahead of the append, so anything it puts into the spool precedes the cursor command.
    BeforePluginOutput(device);
    const POINTL& origin = device->job().description.cursorOrigin;
    // Widened before the subtraction so that extreme positions cannot overflow. With a cursor
    // origin of x = 50, position 300 on the X axis is sent as 250, in the command ESC*p250X.
    const long long printer =
        static_cast<long long>(position) - (axis == 'X' ? origin.x : origin.y);
    const std::string command = "\x1b*p" + std::to_string(printer) + axis;
    device->spool().Append(SpoolRoute::Host, command.data(), command.size());
  }
  // The caller gets back its own coordinate, not the one sent to the printer, and gets it whether
  // or not a command was sent.
  return position;
}

// A null buffer is accepted only with a size of 0. The result is then 0, the same value an unknown
// device gives.
DWORD ProcsWriteSpoolBuf(PDEVOBJ devobj, PVOID buffer, DWORD size) {
  HostDevice* device = HostDevice::FromDevobj(devobj);
  if (device == nullptr || (buffer == nullptr && size != 0)) return 0;
  BeforePluginOutput(device);
  device->spool().Append(SpoolRoute::ProcsWrite, buffer, size);
  return size;
}
INT ProcsXMoveTo(PDEVOBJ devobj, INT x, DWORD flags) {
  return MoveCursor(HostDevice::FromDevobj(devobj), x, flags, 'X', MV_SENDXMOVECMD);
}
INT ProcsYMoveTo(PDEVOBJ devobj, INT y, DWORD flags) {
  return MoveCursor(HostDevice::FromDevobj(devobj), y, flags, 'Y', MV_SENDYMOVECMD);
}
BOOL ProcsGetDriverSetting(PVOID driverObject, PCSTR feature, PVOID output, DWORD size,
                           PDWORD needed, PDWORD optionsReturned) {
  return LookupSetting(HostDevice::FromDevobj(static_cast<const DEVOBJ*>(driverObject)), feature,
                       output, size, needed, optionsReturned);
}
BOOL ProcsGetStandardVariable(PDEVOBJ devobj, DWORD index, PVOID buffer, DWORD size,
                              PDWORD needed) {
  return StandardVariable(HostDevice::FromDevobj(devobj), index, buffer, size, needed);
}
// The text the plug-in hands the host goes on the host's page like the host's own text.
BOOL ProcsUniTextOut(SURFOBJ* surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                     RECTL* opaque, BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush,
                     POINTL* brushOrigin, MIX mix) {
  // The surface leads back to the device through dhpdev, which ComputeDeviceInfo points at the
  // device's DEVOBJ.
  HostDevice* device = HostDevice::FromSurface(surface);
  if (device == nullptr) return FALSE;
  device->trace().Add("host DrvUniTextOut");
  return DrawHostText(surface, text, font, clip, extra, opaque, foreground, opaqueBrush,
                      brushOrigin, mix);
}
// Ignores its last argument and, unlike ProcsWriteSpoolBuf, appends without calling
// BeforePluginOutput first.
DWORD ProcsWriteAbortBuf(PDEVOBJ devobj, PVOID buffer, DWORD size, DWORD) {
  HostDevice* device = HostDevice::FromDevobj(devobj);
  if (device == nullptr || (buffer == nullptr && size != 0)) return 0;
  device->spool().Append(SpoolRoute::AbortWrite, buffer, size);
  return size;
}

// The driver-services interface the host publishes to the plug-in object.
class DriverServices final : public IPrintOemDriverUni {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintOemDriverUni)) {
      *ppv = static_cast<IPrintOemDriverUni*>(this);
      // The pointer handed out carries its own reference, which the caller must give back with
      // Release.
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    // The new count is kept in a local because no member may be read once the object has deleted
    // itself.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT DrvGetDriverSetting(PVOID driverObject, PCSTR feature, PVOID output, DWORD size,
                              PDWORD needed, PDWORD optionsReturned) override {
    return ProcsGetDriverSetting(driverObject, feature, output, size, needed, optionsReturned)
               ? S_OK
               : E_FAIL;
  }
  // Appends by itself instead of calling ProcsWriteSpoolBuf: the bytes are marked with another
  // route, and a valid write of 0 bytes can be told from a failure. The result is zeroed first, so
  // a failed call reports nothing written.
  HRESULT DrvWriteSpoolBuf(PDEVOBJ devobj, PVOID buffer, DWORD size, DWORD* result) override {
    HostDevice* device = HostDevice::FromDevobj(devobj);
    if (result != nullptr) *result = 0;
    if (device == nullptr || (buffer == nullptr && size != 0)) return E_FAIL;
    BeforePluginOutput(device);
    device->spool().Append(SpoolRoute::ServiceWrite, buffer, size);
    if (result != nullptr) *result = size;
    return S_OK;
  }
  HRESULT DrvXMoveTo(PDEVOBJ devobj, INT x, DWORD flags, INT* result) override {
    const INT moved = ProcsXMoveTo(devobj, x, flags);
    if (result != nullptr) *result = moved;
    // A returned position of 0 can be a real one or mean an unknown device, so success is decided
    // by looking the device up again.
    return HostDevice::FromDevobj(devobj) != nullptr ? S_OK : E_FAIL;
  }
  HRESULT DrvYMoveTo(PDEVOBJ devobj, INT y, DWORD flags, INT* result) override {
    const INT moved = ProcsYMoveTo(devobj, y, flags);
    if (result != nullptr) *result = moved;
    return HostDevice::FromDevobj(devobj) != nullptr ? S_OK : E_FAIL;
  }
  HRESULT DrvGetStandardVariable(PDEVOBJ devobj, DWORD index, PVOID buffer, DWORD size,
                                 PDWORD needed) override {
    return StandardVariable(HostDevice::FromDevobj(devobj), index, buffer, size, needed) ? S_OK
                                                                                         : E_FAIL;
  }
  HRESULT DrvGetGPDData(PDEVOBJ devobj, DWORD type, PVOID, PVOID buffer, DWORD size,
                        PDWORD needed) override {
    HostDevice* device = HostDevice::FromDevobj(devobj);
    if (device == nullptr || type != GPD_OEMCUSTOMDATA) return E_INVALIDARG;
    // The data is copied without a terminating null, so the caller must go by the needed size. A
    // null buffer fails even for empty data, after that size has been stored.
    const std::string& data = device->job().description.customData;
    if (needed != nullptr) *needed = static_cast<DWORD>(data.size());
    if (buffer == nullptr || size < data.size()) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return E_FAIL;
    }
    std::memcpy(buffer, data.data(), data.size());
    return S_OK;
  }
  HRESULT DrvUniTextOut(SURFOBJ* surface, STROBJ* strobj, FONTOBJ* font, CLIPOBJ* clip,
                        RECTL* extra, RECTL* opaque, BRUSHOBJ* fore, BRUSHOBJ* back, POINTL* origin,
                        MIX mix) override {
    return ProcsUniTextOut(surface, strobj, font, clip, extra, opaque, fore, back, origin, mix)
               ? S_OK
               : E_FAIL;
  }
  HRESULT DrvWriteAbortBuf(PDEVOBJ devobj, PVOID buffer, DWORD size, DWORD wait) override {
    return ProcsWriteAbortBuf(devobj, buffer, size, wait) == size ? S_OK : E_FAIL;
  }

 private:
  // Private, so that the object can be destroyed only through Release and cannot be created on the
  // stack.
  ~DriverServices() = default;
  // The first reference belongs to the HostDevice that creates the object and is given up in its
  // destructor.
  std::atomic<ULONG> references_{1};
};

// Paper sizes the host knows by number, in tenths of a millimetre; any other number (a user
// size among them) takes the devmode's own width and length.
struct PaperSize {
  SHORT id;
  LONG width;
  LONG length;
};
// Sizes are in portrait order; ComputeDeviceInfo swaps them for landscape.
constexpr PaperSize kPaperSizes[] = {
    {DMPAPER_LETTER, 2159, 2794},    {DMPAPER_LEGAL, 2159, 3556},
    {DMPAPER_EXECUTIVE, 1842, 2667}, {DMPAPER_A4, 2100, 2970},
    {DMPAPER_A5, 1480, 2100},        {8, 2970, 4200} /* A3 */,
    {13, 1820, 2570} /* B5 */,       {3, 2794, 4318} /* tabloid */};

}  // namespace

// Keeps the job by address, so the job must outlive the device.
HostDevice::HostDevice(const JobSpec& job, Trace& trace) : job_(&job), trace_(trace) {
  {
    std::lock_guard lock(LiveDevicesMutex());
    LiveDevices().insert(this);
  }
  procs_.DrvWriteSpoolBuf = ProcsWriteSpoolBuf;
  procs_.DrvXMoveTo = ProcsXMoveTo;
  procs_.DrvYMoveTo = ProcsYMoveTo;
  procs_.DrvGetDriverSetting = ProcsGetDriverSetting;
  procs_.DrvGetStandardVariable = ProcsGetStandardVariable;
  procs_.DrvUniTextOut = ProcsUniTextOut;
  procs_.DrvWriteAbortBuf = ProcsWriteAbortBuf;

  publicDevmode_ = job.devmode.publicDevmode;
  devobj_.dwSize = sizeof(DEVOBJ);
  // The way back from a DEVOBJ to its device, read by FromDevobj. The pointers set here lead into
  // this very object, so they hold only while it stays at its address.
  devobj_.hEngine = this;
  devobj_.hPrinter = MachinePrinterHandle();
  devobj_.pPublicDM = &publicDevmode_;
  devobj_.pDrvProcs = &procs_;
  services_ = new DriverServices();
  bandsPerPage = std::max(job.description.bands, 1);

  // The function table is kept in a member because hostFunctions_ points into its storage;
  // changing its size later would leave that pointer dangling.
  hostFunctionTable_ = HostFunctionTable();
  hostFunctions_.iDriverVersion = PRINTER_OEMINTF_VERSION;
  hostFunctions_.c = static_cast<ULONG>(hostFunctionTable_.size());
  hostFunctions_.pdrvfn = hostFunctionTable_.data();
  // Needs the devmode copied above, from which it takes paper, orientation and colour.
  ComputeDeviceInfo();
}

// The device stays registered until the last step, so FromDevobj still finds it during
// ForgetRender. Release drops only the device's own reference: a plug-in that took another keeps
// the services object, which stores no device pointer.
HostDevice::~HostDevice() {
  ForgetRender(this);
  services_->Release();
  std::lock_guard lock(LiveDevicesMutex());
  LiveDevices().erase(this);
}

HostDevice* HostDevice::FromDevobj(const DEVOBJ* devobj) {
  if (devobj == nullptr) return nullptr;
  auto* device = static_cast<HostDevice*>(devobj->hEngine);
  std::lock_guard lock(LiveDevicesMutex());
  // The address is looked up before it is dereferenced, so a stale hEngine yields null. The second
  // test refuses a copy of the DEVOBJ, whose hEngine is right but whose address is not. The lock
  // covers only this lookup; the caller must see that the device lives on while it is used.
  return LiveDevices().count(device) != 0 && &device->devobj_ == devobj ? device : nullptr;
}

HostDevice* HostDevice::FromSurface(const SURFOBJ* surface) {
  return surface == nullptr ? nullptr : FromDevobj(static_cast<const DEVOBJ*>(surface->dhpdev));
}

void HostDevice::SetPrivateDevmode(std::vector<std::uint8_t> record) {
  privateDevmode_ = std::move(record);
  // Moving a new record in can change the storage, so the plug-in's pointer is set anew each time.
  // An empty record is shown as null.
  devobj_.pOEMDM = privateDevmode_.empty() ? nullptr : privateDevmode_.data();
}

void HostDevice::SendSpool(const SpoolSink& sink) {
  const auto& held = spool_.bytes();
  // Must come before SendTo, while the spool still holds the bytes to be followed.
  printerState_.Follow(std::string_view(reinterpret_cast<const char*>(held.data()), held.size()),
                       spool_.sent());
  spool_.SendTo(sink);
}

// Rebuilds the GDI information, the device information and the surface from scratch, so values
// changed in them earlier are lost.
void HostDevice::ComputeDeviceInfo() {
  const DEVMODEW& dm = publicDevmode_;
  const PrinterDescription& description = job_->description;
  LONG width = dm.dmPaperWidth;
  LONG length = dm.dmPaperLength;
  // A listed paper number overrides the devmode's own width and length.
  for (const auto& paper : kPaperSizes) {
    if (paper.id == dm.dmPaperSize) {
      width = paper.width;
      length = paper.length;
    }
  }
  if (dm.dmOrientation == DMORIENT_LANDSCAPE) std::swap(width, length);
  // The fallback also keeps the divisions by dpi below from dividing by zero.
  const LONG dpi = description.resolution > 0 ? description.resolution : 600;
  // An inch is 254 tenths of a millimetre: letter width 2159 at 600 dpi gives 5100 pixels, and A4
  // width 2100 gives 4960, rounded down. The product is taken in 64 bits so that it cannot
  // overflow, and a negative size counts as 0.
  const LONG physWidth = static_cast<LONG>(std::max<LONG>(width, 0) * 1LL * dpi / 254);
  const LONG physHeight = static_cast<LONG>(std::max<LONG>(length, 0) * 1LL * dpi / 254);
  const Margins& m = description.margins;
  const bool colour = dm.dmColor == DMCOLOR_COLOR;

  gdiInfo_ = GDIINFO{};
  gdiInfo_.ulVersion = 0x5000;
  gdiInfo_.ulTechnology = DT_RASPRINTER;
  // The printable width is the sheet less its margins: 5100 pixels with 100 on either side leave
  // 4900. Margins wider than the sheet give 0, where a negative value would turn into a huge
  // unsigned one.
  gdiInfo_.ulHorzRes = static_cast<ULONG>(std::max<LONG>(physWidth - m.left - m.right, 0));
  gdiInfo_.ulVertRes = static_cast<ULONG>(std::max<LONG>(physHeight - m.top - m.bottom, 0));
  // Whole millimetres, rounded down: 4900 pixels at 600 dpi are 4900 * 254 / 6000, which gives
  // 207.
  gdiInfo_.ulHorzSize = static_cast<ULONG>(gdiInfo_.ulHorzRes * 254LL / (dpi * 10LL));
  gdiInfo_.ulVertSize = static_cast<ULONG>(gdiInfo_.ulVertRes * 254LL / (dpi * 10LL));
  gdiInfo_.cBitsPixel = colour ? 24 : 1;
  gdiInfo_.cPlanes = 1;
  gdiInfo_.ulNumColors = colour ? 8 : 2;
  gdiInfo_.ulLogPixelsX = static_cast<ULONG>(dpi);
  gdiInfo_.ulLogPixelsY = static_cast<ULONG>(dpi);
  gdiInfo_.ulAspectX = gdiInfo_.ulAspectY = static_cast<ULONG>(dpi);
  // The diagonal of a square pixel, with 1.414 for the root of two: 600 dpi gives 848.
  gdiInfo_.ulAspectXY = static_cast<ULONG>(dpi * 1414 / 1000);
  gdiInfo_.ptlPhysOffset = {m.left, m.top};
  gdiInfo_.szlPhysSize = {physWidth, physHeight};
  gdiInfo_.ulDevicePelsDPI = static_cast<ULONG>(dpi);
  gdiInfo_.ulHTOutputFormat = colour ? HT_FORMAT_24BPP : 0;
  gdiInfo_.ulHTPatternSize = HT_PATSIZE_SUPERCELL_M;

  devInfo_ = DEVINFO{};
  devInfo_.flGraphicsCaps =
      GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL | GCAPS_HALFTONE | GCAPS_OPAQUERECT;
  devInfo_.iDitherFormat = colour ? BMF_24BPP : BMF_1BPP;

  surface_ = SURFOBJ{};
  surface_.dhpdev = &devobj_;
  // The surface spans the whole sheet, not just the printable area reported in ulHorzRes and
  // ulVertRes.
  surface_.sizlBitmap = {physWidth, physHeight};
  surface_.iBitmapFormat = devInfo_.iDitherFormat;
  surface_.iType = STYPE_DEVICE;
}

// Works through the items strictly in order, so output a callback adds to the spool lands between
// the literals around it. Without a handler, a callback leaves only its trace entry.
void HostDevice::RunCommands(const std::vector<CommandItem>& items) {
  for (const auto& item : items) {
    if (item.kind == CommandItem::Kind::Literal) {
      spool_.Append(SpoolRoute::Host, item.bytes.data(), item.bytes.size());
      continue;
    }
    trace_.Add("callback " + std::to_string(item.callback));
    if (callbackHandler) callbackHandler(item.callback, item.params);
  }
}

}  // namespace vq::host
