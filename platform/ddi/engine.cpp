// Palettes of the graphics engine. Handles are numbers the engine never reuses, so a stale
// handle can only miss, never reach a newer palette; every handle is checked before use.
#include "ddi/engine.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "win32/errors.h"

namespace {

struct Palette {
  vq::PaletteInfo info{};
  std::vector<ULONG> colours;
};

struct PaletteTable {
  std::mutex lock;
  std::map<std::uintptr_t, std::unique_ptr<Palette>> palettes;
  // Handles step by 4 from here, so that they look like no small integer or null.
  std::uintptr_t nextHandle = 0x10000;
};

PaletteTable& Palettes() {
  static PaletteTable* table = new PaletteTable;  // outlives the static destructors of callers
  return *table;
}

std::uintptr_t HandleValue(HPALETTE hpal) { return reinterpret_cast<std::uintptr_t>(hpal); }

}  // namespace

VQ_EXPORT HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed,
                                    FLONG flGreen, FLONG flBlue) {
  if (iMode != PAL_INDEXED && iMode != PAL_BITFIELDS && iMode != PAL_RGB && iMode != PAL_BGR) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  try {
    auto palette = std::make_unique<Palette>();
    palette->info.mode = iMode;
    if (iMode == PAL_INDEXED) {
      // Without colours the entries start black rather than undefined.
      if (pulColors != nullptr) {
        palette->colours.assign(pulColors, pulColors + cColors);
      } else {
        palette->colours.assign(cColors, 0);
      }
      palette->info.colourCount = cColors;
      palette->info.colours = palette->colours.empty() ? nullptr : palette->colours.data();
    } else if (iMode == PAL_BITFIELDS) {
      palette->info.redMask = flRed;
      palette->info.greenMask = flGreen;
      palette->info.blueMask = flBlue;
    }
    PaletteTable& table = Palettes();
    std::lock_guard<std::mutex> guard(table.lock);
    const std::uintptr_t handle = table.nextHandle;
    table.palettes.emplace(handle, std::move(palette));
    table.nextHandle += 4;
    return reinterpret_cast<HPALETTE>(handle);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

VQ_EXPORT BOOL EngDeletePalette(HPALETTE hpal) {
  PaletteTable& table = Palettes();
  std::unique_ptr<Palette> doomed;
  {
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.palettes.find(HandleValue(hpal));
    if (found == table.palettes.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    doomed = std::move(found->second);
    table.palettes.erase(found);
  }
  return TRUE;
}

namespace vq {

// The answer stays valid until the palette is deleted.
VQ_EXPORT const PaletteInfo* LookupPalette(HPALETTE hpal) {
  PaletteTable& table = Palettes();
  std::lock_guard<std::mutex> guard(table.lock);
  auto found = table.palettes.find(HandleValue(hpal));
  return found == table.palettes.end() ? nullptr : &found->second->info;
}

VQ_EXPORT size_t LivePaletteCount() {
  PaletteTable& table = Palettes();
  std::lock_guard<std::mutex> guard(table.lock);
  return table.palettes.size();
}

}  // namespace vq
