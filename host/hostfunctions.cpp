#include "hostfunctions.h"

#include <array>
#include <string>

#include "device.h"
#include "featureoptions.h"

namespace vq::host {
namespace {

HostDevice* Traced(SURFOBJ* surface, const char* name) {
  HostDevice* device = HostDevice::FromSurface(surface);
  if (device != nullptr) device->trace().Add(std::string("host ") + name);
  return device;
}

// Drawing is not rendered by this host yet: a call handed back counts as done.
BOOL RealizeBrush(BRUSHOBJ*, SURFOBJ* target, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) {
  return Traced(target, "DrvRealizeBrush") != nullptr;
}
ULONG DitherColor(DHPDEV dhpdev, ULONG, ULONG, ULONG*) {
  HostDevice* device = HostDevice::FromDevobj(static_cast<const DEVOBJ*>(dhpdev));
  if (device != nullptr) device->trace().Add("host DrvDitherColor");
  return DCR_SOLID;  // GDI uses the nearest solid colour
}
BOOL CopyBits(SURFOBJ* dest, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) {
  return Traced(dest, "DrvCopyBits") != nullptr;
}
BOOL BitBlt(SURFOBJ* target, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*,
            BRUSHOBJ*, POINTL*, ROP4) {
  return Traced(target, "DrvBitBlt") != nullptr;
}
BOOL StretchBlt(SURFOBJ* dest, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUST*, POINTL*,
                RECTL*, RECTL*, POINTL*, ULONG) {
  return Traced(dest, "DrvStretchBlt") != nullptr;
}
BOOL StretchBltROP(SURFOBJ* dest, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUST*, POINTL*,
                   RECTL*, RECTL*, POINTL*, ULONG, BRUSHOBJ*, DWORD) {
  return Traced(dest, "DrvStretchBltROP") != nullptr;
}
BOOL PlgBlt(SURFOBJ* target, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUST*, POINTL*,
            POINTFIX*, RECTL*, POINTL*, ULONG) {
  return Traced(target, "DrvPlgBlt") != nullptr;
}
BOOL TransparentBlt(SURFOBJ* dest, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, ULONG, ULONG) {
  return Traced(dest, "DrvTransparentBlt") != nullptr;
}
BOOL AlphaBlend(SURFOBJ* dest, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, BLENDOBJ*) {
  return Traced(dest, "DrvAlphaBlend") != nullptr;
}
BOOL GradientFill(SURFOBJ* dest, CLIPOBJ*, XLATEOBJ*, TRIVERTEX*, ULONG, PVOID, ULONG, RECTL*,
                  POINTL*, ULONG) {
  return Traced(dest, "DrvGradientFill") != nullptr;
}
BOOL TextOut(SURFOBJ* surface, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*,
             POINTL*, MIX) {
  return Traced(surface, "DrvTextOut") != nullptr;
}
BOOL StrokePath(SURFOBJ* surface, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*,
                MIX) {
  return Traced(surface, "DrvStrokePath") != nullptr;
}
BOOL FillPath(SURFOBJ* surface, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG) {
  return Traced(surface, "DrvFillPath") != nullptr;
}
BOOL StrokeAndFillPath(SURFOBJ* surface, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*,
                       BRUSHOBJ*, POINTL*, MIX, FLONG) {
  return Traced(surface, "DrvStrokeAndFillPath") != nullptr;
}
BOOL Paint(SURFOBJ* surface, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX) {
  return Traced(surface, "DrvPaint") != nullptr;
}
BOOL LineTo(SURFOBJ* surface, CLIPOBJ*, BRUSHOBJ*, LONG, LONG, LONG, LONG, RECTL*, MIX) {
  return Traced(surface, "DrvLineTo") != nullptr;
}

// The page and document functions write the printer description's command sequences with the
// commands of the options the job selected, in the description's order.
void RunJobStart(HostDevice* device) {
  const auto& description = device->job().description;
  device->RunCommands(
      CommandsAt(description, description.commands.jobStart, CommandSection::JobSetup,
                 {CommandSection::JobSetup, CommandSection::DocSetup}, device->publicDevmode()));
}
void RunPageStart(HostDevice* device) {
  const auto& description = device->job().description;
  device->RunCommands(CommandsAt(description, description.commands.pageStart,
                                 CommandSection::PageSetup, {CommandSection::PageSetup},
                                 device->publicDevmode()));
}
void RunPageEnd(HostDevice* device) {
  const auto& description = device->job().description;
  device->RunCommands(CommandsAt(description, description.commands.pageEnd,
                                 CommandSection::PageFinish, {CommandSection::PageFinish},
                                 device->publicDevmode()));
}
void RunJobEnd(HostDevice* device) {
  const auto& description = device->job().description;
  device->RunCommands(
      CommandsAt(description, description.commands.jobEnd, CommandSection::JobFinish,
                 {CommandSection::DocFinish, CommandSection::JobFinish}, device->publicDevmode()));
}

BOOL StartPage(SURFOBJ* surface) {
  HostDevice* device = Traced(surface, "DrvStartPage");
  if (device == nullptr) return FALSE;
  RunPageStart(device);
  return TRUE;
}
BOOL SendPage(SURFOBJ* surface) {
  HostDevice* device = Traced(surface, "DrvSendPage");
  if (device == nullptr) return FALSE;
  RunPageEnd(device);
  return TRUE;
}
ULONG Escape(SURFOBJ* surface, ULONG, ULONG, PVOID, ULONG, PVOID) {
  Traced(surface, "DrvEscape");
  return 0;  // the host supports no escape of its own
}
BOOL StartDoc(SURFOBJ* surface, LPWSTR, DWORD) {
  HostDevice* device = Traced(surface, "DrvStartDoc");
  if (device == nullptr) return FALSE;
  RunJobStart(device);
  return TRUE;
}
BOOL EndDoc(SURFOBJ* surface, FLONG) {
  HostDevice* device = Traced(surface, "DrvEndDoc");
  if (device == nullptr) return FALSE;
  RunJobEnd(device);
  return TRUE;
}
BOOL StartBanding(SURFOBJ* surface, POINTL* origin) {
  HostDevice* device = Traced(surface, "DrvStartBanding");
  if (device == nullptr || origin == nullptr) return FALSE;
  device->bandsDone = 0;
  RunPageStart(device);
  *origin = {0, 0};
  return TRUE;
}
// Bands are horizontal strips of equal height; after the last one the page ends and the origin
// reads (-1, -1).
BOOL NextBand(SURFOBJ* surface, POINTL* origin) {
  HostDevice* device = Traced(surface, "DrvNextBand");
  if (device == nullptr || origin == nullptr) return FALSE;
  const int bands = device->bandsPerPage > 0 ? device->bandsPerPage : 1;
  if (++device->bandsDone >= bands) {
    RunPageEnd(device);
    *origin = {-1, -1};
    return TRUE;
  }
  const LONG height = device->surface()->sizlBitmap.cy / bands;
  *origin = {0, height * device->bandsDone};
  return TRUE;
}

template <typename F>
DRVFN Entry(ULONG index, F function) {
  return {index, reinterpret_cast<PFN>(function)};
}

}  // namespace

std::vector<DRVFN> HostFunctionTable() {
  return {
      Entry(INDEX_DrvRealizeBrush, RealizeBrush),
      Entry(INDEX_DrvDitherColor, DitherColor),
      Entry(INDEX_DrvStrokePath, StrokePath),
      Entry(INDEX_DrvFillPath, FillPath),
      Entry(INDEX_DrvStrokeAndFillPath, StrokeAndFillPath),
      Entry(INDEX_DrvPaint, Paint),
      Entry(INDEX_DrvBitBlt, BitBlt),
      Entry(INDEX_DrvCopyBits, CopyBits),
      Entry(INDEX_DrvStretchBlt, StretchBlt),
      Entry(INDEX_DrvTextOut, TextOut),
      Entry(INDEX_DrvEscape, Escape),
      Entry(INDEX_DrvLineTo, LineTo),
      Entry(INDEX_DrvSendPage, SendPage),
      Entry(INDEX_DrvStartPage, StartPage),
      Entry(INDEX_DrvEndDoc, EndDoc),
      Entry(INDEX_DrvStartDoc, StartDoc),
      Entry(INDEX_DrvStartBanding, StartBanding),
      Entry(INDEX_DrvNextBand, NextBand),
      Entry(INDEX_DrvGradientFill, GradientFill),
      Entry(INDEX_DrvStretchBltROP, StretchBltROP),
      Entry(INDEX_DrvPlgBlt, PlgBlt),
      Entry(INDEX_DrvAlphaBlend, AlphaBlend),
      Entry(INDEX_DrvTransparentBlt, TransparentBlt),
  };
}

PFN HostFunction(ULONG index) {
  static const std::vector<DRVFN> table = HostFunctionTable();
  for (const auto& entry : table) {
    if (entry.iFunc == index) return entry.pfn;
  }
  return nullptr;
}

}  // namespace vq::host
