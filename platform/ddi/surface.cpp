// Bitmap surfaces. Handles are numbers the engine never reuses, like palette handles, so a
// stale handle misses instead of reaching a newer bitmap.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "ddi/builders.h"
#include "ddi/internal.h"
#include "win32/errors.h"

namespace vq::engine {
namespace {

// The largest bitmap the engine makes; a page of 24-bit colour at 1200 dpi still fits.
constexpr std::uint64_t kMaxBitmapBytes = std::uint64_t{1} << 30;

// The surface is embedded here and the table holds the whole object through a unique_ptr, so the
// SURFOBJ address handed to callers stays the same while the map changes.
struct EngineBitmap {
  SURFOBJ surface{};
  std::unique_ptr<BYTE[]> storage;  // null when the caller gave the bits
  std::vector<ULONG> palette;
  ULONG locks = 0;
};

// Two indexes over the same bitmaps: the first owns them by handle, the second leads from a
// SURFOBJ address back to the handle. Both must change together under the lock, because lookups
// through bySurface use at() and expect the handle to exist.
struct BitmapTable {
  std::mutex lock;
  std::map<std::uintptr_t, std::unique_ptr<EngineBitmap>> bitmaps;
  std::unordered_map<const SURFOBJ*, std::uintptr_t> bySurface;
  std::uintptr_t nextHandle = 0x20000;
};

BitmapTable& Bitmaps() {
  // Allocated once and not destroyed, so it is still usable from static destructors at exit.
  static auto* table = new BitmapTable;
  return *table;
}

ULONG NextUniq() {
  // Atomic because EngCreateBitmap draws the number before it takes the table lock.
  static std::atomic<ULONG> next{1};
  return next++;
}

}  // namespace

size_t LiveBitmaps() {
  BitmapTable& table = Bitmaps();
  std::lock_guard<std::mutex> guard(table.lock);
  return table.bitmaps.size();
}

}  // namespace vq::engine

using vq::engine::BitmapTable;
using vq::engine::EngineBitmap;

// Makes a bitmap over the caller's bits or over zeroed storage of its own. The row length lWidth
// counts only when bits are given; otherwise the rows take the aligned minimum. Bad dimensions or
// formats and failed allocations set the last error and return null.
VQ_EXPORT HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
  const ULONG rowBytes = vq::AlignedRowBytes(iFormat, sizl.cx);
  if (rowBytes == 0 || sizl.cy <= 0 ||
      (pvBits != nullptr && lWidth < static_cast<LONG>(rowBytes))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // From here lWidth is known to be positive, since it is at least rowBytes, so the cast to
  // unsigned keeps its value. The 64-bit product is checked against the limit before it is
  // narrowed for cjBits and lDelta.
  const std::uint64_t stride = pvBits != nullptr ? static_cast<ULONG>(lWidth) : rowBytes;
  const std::uint64_t size = stride * static_cast<std::uint64_t>(sizl.cy);
  if (size > vq::engine::kMaxBitmapBytes) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  try {
    auto bitmap = std::make_unique<EngineBitmap>();
    BYTE* bits = static_cast<BYTE*>(pvBits);
    if (bits == nullptr) {
      bitmap->storage.reset(new BYTE[size]());
      bits = bitmap->storage.get();
    }
    const bool topDown = (fl & BMF_TOPDOWN) != 0;
    SURFOBJ& so = bitmap->surface;
    so.sizlBitmap = sizl;
    so.cjBits = static_cast<ULONG>(size);
    so.pvBits = bits;
    // pvScan0 is the top row of the picture, and adding lDelta moves one row down. For 3 rows of
    // 32 bytes, top-down gives offset 0 and +32; bottom-up gives offset 64 and -32, because the
    // top row lies last in memory.
    so.pvScan0 = topDown ? bits : bits + stride * static_cast<std::uint64_t>(sizl.cy - 1);
    so.lDelta = topDown ? static_cast<LONG>(stride) : -static_cast<LONG>(stride);
    so.iUniq = vq::engine::NextUniq();
    so.iBitmapFormat = iFormat;
    so.iType = STYPE_BITMAP;
    so.fjBitmap =
        static_cast<USHORT>((topDown ? BMF_TOPDOWN : 0) | (pvBits != nullptr ? BMF_USERMEM : 0));
    BitmapTable& table = vq::engine::Bitmaps();
    std::lock_guard<std::mutex> guard(table.lock);
    const std::uintptr_t handle = table.nextHandle;
    table.nextHandle += 4;
    so.hsurf = reinterpret_cast<HSURF>(handle);
    // The reference so stays good after the move below, since moving the unique_ptr does not move
    // the bitmap it points to.
    table.bySurface[&so] = handle;
    table.bitmaps.emplace(handle, std::move(bitmap));
    return reinterpret_cast<HBITMAP>(handle);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

// Returns the table's own SURFOBJ, not a copy; an unknown handle gives null and changes no count.
VQ_EXPORT SURFOBJ* EngLockSurface(HSURF hsurf) {
  BitmapTable& table = vq::engine::Bitmaps();
  std::lock_guard<std::mutex> guard(table.lock);
  auto found = table.bitmaps.find(reinterpret_cast<std::uintptr_t>(hsurf));
  if (found == table.bitmaps.end()) return nullptr;
  ++found->second->locks;
  return &found->second->surface;
}

VQ_EXPORT void EngUnlockSurface(SURFOBJ* pso) {
  BitmapTable& table = vq::engine::Bitmaps();
  std::lock_guard<std::mutex> guard(table.lock);
  // The pointer is looked up by address before anything is read through it, so an unknown surface
  // is ignored. The count stops at zero when there are more unlocks than locks.
  auto handle = table.bySurface.find(pso);
  if (handle == table.bySurface.end()) return;
  EngineBitmap& bitmap = *table.bitmaps.at(handle->second);
  if (bitmap.locks > 0) --bitmap.locks;
}

VQ_EXPORT BOOL EngDeleteSurface(HSURF hsurf) {
  BitmapTable& table = vq::engine::Bitmaps();
  // Ownership moves here so that the pixel storage is freed after the mutex has been released.
  // Deleting ends the life of the SURFOBJ too, and of the pixels if the engine allocated them;
  // bits given by the caller are left alone.
  std::unique_ptr<EngineBitmap> doomed;
  {
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.bitmaps.find(reinterpret_cast<std::uintptr_t>(hsurf));
    if (found == table.bitmaps.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    doomed = std::move(found->second);
    // The key is the address inside the bitmap, so doomed must still hold the object at this
    // point.
    table.bySurface.erase(&doomed->surface);
    table.bitmaps.erase(found);
  }
  return TRUE;
}

namespace vq {

VQ_EXPORT ULONG AlignedRowBytes(ULONG format, LONG width) {
  const ULONG bits = vq::BitmapFormatBits(format);
  if (bits == 0 || width <= 0) return 0;
  // Rounds the row up to whole 32-bit units: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 =
  // 8 units, 32 bytes. Zero stands for an unknown format, a width that is not positive, or a row
  // too long for a LONG.
  const std::uint64_t bytes = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
  return bytes > 0x7FFFFFFF ? 0 : static_cast<ULONG>(bytes);
}

// The handle is fetched in a block of its own because the two calls after it lock the same mutex,
// which is not recursive and would deadlock if still held.
VQ_EXPORT void DeleteBitmap(SURFOBJ* surface) {
  HSURF handle = nullptr;
  {
    engine::BitmapTable& table = engine::Bitmaps();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.bySurface.find(surface);
    if (found == table.bySurface.end()) return;
    handle = reinterpret_cast<HSURF>(found->second);
  }
  EngUnlockSurface(surface);
  EngDeleteSurface(handle);
}

// Rows are given from the top of the picture down, whichever way the bitmap is stored. There must
// be exactly height of them, each with at least the bytes the pixels use; extra bytes are ignored.
VQ_EXPORT Surface MakeBitmap(LONG width, LONG height, ULONG format,
                             const std::vector<std::vector<BYTE>>& rows, bool bottomUp,
                             std::vector<ULONG> palette) {
  const ULONG bits = vq::BitmapFormatBits(format);
  if (bits == 0 || width <= 0 || height <= 0 || rows.size() != static_cast<size_t>(height)) {
    return Surface();
  }
  // Only the bytes that hold pixels are copied: 10 pixels of 1 bit need (10 + 7) / 8 = 2 bytes of
  // a 4-byte row, and the padding stays zero from the allocation.
  const size_t usedBytes = (static_cast<size_t>(width) * bits + 7) / 8;
  for (const std::vector<BYTE>& row : rows) {
    if (row.size() < usedBytes) return Surface();
  }
  HBITMAP handle =
      EngCreateBitmap(SIZEL{width, height}, 0, format, bottomUp ? 0 : BMF_TOPDOWN, nullptr);
  if (handle == nullptr) return Surface();
  SURFOBJ* surface = EngLockSurface(handle);
  Surface owned(surface);
  auto* scan0 = static_cast<BYTE*>(surface->pvScan0);
  for (LONG y = 0; y < height; ++y) {
    // The signed lDelta makes the same loop serve both row orders; the cast keeps the
    // multiplication signed and pointer-sized.
    std::memcpy(scan0 + static_cast<std::ptrdiff_t>(y) * surface->lDelta, rows[y].data(),
                usedBytes);
  }
  try {
    engine::BitmapTable& table = engine::Bitmaps();
    std::lock_guard<std::mutex> guard(table.lock);
    table.bitmaps.at(reinterpret_cast<std::uintptr_t>(handle))->palette = std::move(palette);
  } catch (...) {
    return Surface();
  }
  return owned;
}

// Returns a copy made under the lock, so the caller's colours do not depend on the bitmap's life.
// An unknown surface gives an empty palette.
VQ_EXPORT std::vector<ULONG> BitmapPalette(const SURFOBJ* surface) {
  engine::BitmapTable& table = engine::Bitmaps();
  std::lock_guard<std::mutex> guard(table.lock);
  auto found = table.bySurface.find(surface);
  if (found == table.bySurface.end()) return {};
  return table.bitmaps.at(found->second)->palette;
}

// Zero marks a format without a fixed pixel size here, and AlignedRowBytes and MakeBitmap reject a
// bitmap on it.
ULONG BitmapFormatBits(ULONG format) {
  switch (format) {
    case BMF_1BPP:
      return 1;
    case BMF_4BPP:
      return 4;
    case BMF_8BPP:
      return 8;
    case BMF_16BPP:
      return 16;
    case BMF_24BPP:
      return 24;
    case BMF_32BPP:
      return 32;
    default:
      return 0;
  }
}

}  // namespace vq
