/*
 * Keeps the tables of screen DCs and fonts behind the opaque handles and answers the text services
 * from the font a DC has selected. GetDC starts a DC on the shared system font,
 * CreateFontIndirectW opens a face and stores it, and SelectObject points a DC at a stored font.
 * The metric, width, glyph and file-data services all go through WithSelectedFace, which finds the
 * DC, checks its face and runs the service while holding the handle lock. A selection count on
 * every font ties the two tables together: a font can be deleted only after it has been selected
 * out of its DCs or those DCs have been released.
 */
#include "gdi/fonts.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include "gdi/fontface.h"

namespace vq::gdi {

namespace {
// Atomic because the text objects count here too, and they do so under a lock of their own. The
// system font is not counted, so balanced GetDC and ReleaseDC calls bring the count back to where
// it was.
std::atomic<size_t> liveObjects{0};
}  // namespace

void NoteObjectMade() { ++liveObjects; }
void NoteObjectFreed() { --liveObjects; }

namespace {

struct FontObject {
  std::unique_ptr<FontFace> face;  // null only for a system font that could not be had
  size_t selections = 0;           // DCs it is selected into
};

// The DC does not own its font. The pointer stays valid because DeleteObject refuses a font whose
// selection count is above zero.
struct ScreenDc {
  FontObject* font = nullptr;
};

// Handles are the addresses of these objects; every call looks its handle up first, so a freed
// or foreign handle is an error rather than a stray pointer.
struct Handles {
  // Guards both maps, the system font, the selection counts and the use of the faces, since a
  // FreeType face must not be used by two threads at once.
  std::mutex lock;
  std::unordered_map<const void*, std::unique_ptr<FontObject>> fonts;
  std::unordered_map<const void*, std::unique_ptr<ScreenDc>> dcs;
  // Kept outside `fonts`, so DeleteObject cannot erase it; FindFont has to compare its address
  // separately.
  std::unique_ptr<FontObject> systemFont;
};

// Never destroyed, so that a DC released while statics are torn down still finds its table.
Handles& TheHandles() {
  static Handles* handles = new Handles();
  return *handles;
}

// The font every new DC starts with: the machine's default face at the default height.
FontObject* SystemFont(Handles& handles) {
  // Made on first use, with the handle lock held by the caller. If Open gives null, the object
  // stays with a null face and is not tried again: GetDC still succeeds, and the services on that
  // DC fail with ERROR_INVALID_DATA.
  if (!handles.systemFont) {
    handles.systemFont = std::make_unique<FontObject>();
    LOGFONTW request{};
    request.lfWeight = FW_NORMAL;
    handles.systemFont->face = FontFace::Open(request);
  }
  return handles.systemFont.get();
}

FontObject* FindFont(Handles& handles, const void* handle) {
  if (handles.systemFont && handle == handles.systemFont.get()) return handles.systemFont.get();
  const auto found = handles.fonts.find(handle);
  return found == handles.fonts.end() ? nullptr : found->second.get();
}

ScreenDc* FindDc(Handles& handles, const void* handle) {
  const auto found = handles.dcs.find(handle);
  return found == handles.dcs.end() ? nullptr : found->second.get();
}

// Runs one service under the handle lock with the selected font's face; a bad DC, a DC whose
// font could not be had, or memory running out gives `failure`.
template <typename Result, typename Service>
Result WithSelectedFace(HDC hdc, Result failure, Service service) {
  try {
    Handles& handles = TheHandles();
    std::lock_guard guard(handles.lock);
    ScreenDc* dc = FindDc(handles, hdc);
    if (!dc) {
      SetLastError(ERROR_INVALID_HANDLE);
      return failure;
    }
    if (!dc->font->face) {
      SetLastError(ERROR_INVALID_DATA);
      return failure;
    }
    return service(*dc->font->face);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return failure;
  }
}

// The fraction is unsigned and is added to a signed whole part, so -1.5 is stored as value -2 and
// fract 32768: -2 + 0.5.
double FixedValue(FIXED value) { return value.value + value.fract / 65536.0; }

// Saturates where a plain cast would wrap: 40000 becomes 32767, not -25536.
SHORT ClampShort(LONG value) { return static_cast<SHORT>(std::clamp<LONG>(value, -32768, 32767)); }

}  // namespace
}  // namespace vq::gdi

using vq::gdi::FontFace;

HDC GetDC(HWND hwnd) {
  if (hwnd) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  try {
    auto& handles = vq::gdi::TheHandles();
    std::lock_guard guard(handles.lock);
    auto dc = std::make_unique<vq::gdi::ScreenDc>();
    dc->font = vq::gdi::SystemFont(handles);
    // The new DC counts as a selection of the system font, to balance the decrement in
    // SelectObject or ReleaseDC.
    ++dc->font->selections;
    HDC handle = dc.get();
    handles.dcs.emplace(handle, std::move(dc));
    vq::gdi::NoteObjectMade();
    return handle;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

int ReleaseDC(HWND, HDC hdc) {
  auto& handles = vq::gdi::TheHandles();
  std::lock_guard guard(handles.lock);
  const auto found = handles.dcs.find(hdc);
  if (found == handles.dcs.end()) return 0;
  // Done before the erase, because the font is reached through the DC that the erase destroys.
  // After this a font that was selected only here can be deleted.
  --found->second->font->selections;
  handles.dcs.erase(found);
  vq::gdi::NoteObjectFreed();
  return 1;
}

HFONT CreateFontIndirectW(const LOGFONTW* lplf) {
  // Checked before anything is resolved: a height this large is a mistake, not a font.
  constexpr std::int64_t kLimit = 16384;
  // Widened to 64 bits before abs, because the most negative LONG has no positive counterpart in
  // 32 bits.
  if (!lplf || std::abs(static_cast<std::int64_t>(lplf->lfHeight)) > kLimit ||
      std::abs(static_cast<std::int64_t>(lplf->lfWidth)) > kLimit) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  try {
    auto font = std::make_unique<vq::gdi::FontObject>();
    // Opened before the lock is taken, so reading a font file does not hold up other threads. On
    // failure Open has already set the last error.
    font->face = FontFace::Open(*lplf);
    if (!font->face) return nullptr;
    auto& handles = vq::gdi::TheHandles();
    std::lock_guard guard(handles.lock);
    // Taken before the move, which leaves `font` empty.
    HFONT handle = font.get();
    handles.fonts.emplace(handle, std::move(font));
    vq::gdi::NoteObjectMade();
    return handle;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  auto& handles = vq::gdi::TheHandles();
  std::lock_guard guard(handles.lock);
  vq::gdi::ScreenDc* dc = vq::gdi::FindDc(handles, hdc);
  vq::gdi::FontObject* font = vq::gdi::FindFont(handles, h);
  // Both handles are looked up before anything changes, so a failed call leaves the DC and the
  // counts as they were.
  if (!dc || !font) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  vq::gdi::FontObject* previous = dc->font;
  // Selecting the font that is already selected lowers and raises the same count, which leaves it
  // unchanged.
  --previous->selections;
  ++font->selections;
  dc->font = font;
  return previous;
}

BOOL DeleteObject(HGDIOBJ ho) {
  auto& handles = vq::gdi::TheHandles();
  std::lock_guard guard(handles.lock);
  if (handles.systemFont && ho == handles.systemFont.get()) return TRUE;
  const auto found = handles.fonts.find(ho);
  if (found == handles.fonts.end() || found->second->selections > 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  handles.fonts.erase(found);
  vq::gdi::NoteObjectFreed();
  return TRUE;
}

DWORD GetFontData(HDC hdc, DWORD dwTable, DWORD dwOffset, PVOID pvBuffer, DWORD cjBuffer) {
  return vq::gdi::WithSelectedFace(hdc, GDI_ERROR, [&](const FontFace& face) -> DWORD {
    std::span<const std::uint8_t> data;
    // An offset equal to the size passes and gives 0 bytes; anything larger is refused here, which
    // keeps the subtraction below from wrapping.
    if (!face.Table(dwTable, &data) || dwOffset > data.size()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return GDI_ERROR;
    }
    const size_t available = data.size() - dwOffset;
    if (!pvBuffer || cjBuffer == 0) return static_cast<DWORD>(available);
    // With a table of 54 bytes, offset 50 and a buffer of 16, 4 bytes are copied and 4 is
    // returned.
    const size_t count = std::min<size_t>(available, cjBuffer);
    std::memcpy(pvBuffer, data.data() + dwOffset, count);
    return static_cast<DWORD>(count);
  });
}

BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm) {
  if (!lptm) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return vq::gdi::WithSelectedFace(hdc, FALSE, [&](const FontFace& face) {
    *lptm = face.metrics();
    return TRUE;
  });
}

int GetTextFaceW(HDC hdc, int c, LPWSTR lpName) {
  return vq::gdi::WithSelectedFace(hdc, 0, [&](const FontFace& face) {
    const std::u16string& name = face.faceName();
    // Tested before `c`, so a size query works with any count.
    if (!lpName) return static_cast<int>(name.size() + 1);
    if (c <= 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // One unit is held back for the NUL: "Arial" with c = 5 gives "Aria" and returns 4.
    const size_t count = std::min(name.size(), static_cast<size_t>(c) - 1);
    std::copy_n(name.data(), count, lpName);
    lpName[count] = u'\0';
    return static_cast<int>(count);
  });
}

DWORD GetGlyphOutlineW(HDC hdc, UINT uChar, UINT fuFormat, LPGLYPHMETRICS lpgm, DWORD cjBuffer,
                       LPVOID pvBuffer, const MAT2* lpmat2) {
  constexpr UINT kUnhinted = 0x100;  // accepted; every glyph here is drawn from its hints
  // The two flags are removed so that only the format itself is compared below.
  const UINT format = fuFormat & ~(GGO_GLYPH_INDEX | kUnhinted);
  if (!lpgm || !lpmat2 || (format != GGO_METRICS && format != GGO_BITMAP)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return GDI_ERROR;
  }
  return vq::gdi::WithSelectedFace(hdc, GDI_ERROR, [&](const FontFace& face) -> DWORD {
    const UINT glyph = (fuFormat & GGO_GLYPH_INDEX) ? uChar : face.GlyphIndex(uChar);
    // Transform takes xx, xy, yx, yy, so eM21 goes second and eM12 third. Passing them in the
    // order MAT2 declares them would transpose the matrix and turn a rotation the other way.
    const vq::gdi::Transform extra{
        vq::gdi::FixedValue(lpmat2->eM11), vq::gdi::FixedValue(lpmat2->eM21),
        vq::gdi::FixedValue(lpmat2->eM12), vq::gdi::FixedValue(lpmat2->eM22)};
    vq::gdi::GlyphImage image;
    if (!face.Render(glyph, extra, &image)) {
      SetLastError(ERROR_INVALID_DATA);
      return GDI_ERROR;
    }
    // Filled before the buffer is looked at, so size queries and calls with too small a buffer get
    // the metrics as well.
    lpgm->gmBlackBoxX = image.width;
    lpgm->gmBlackBoxY = image.height;
    lpgm->gmptGlyphOrigin = {image.left, image.top};
    lpgm->gmCellIncX = vq::gdi::ClampShort(image.cellIncX);
    lpgm->gmCellIncY = vq::gdi::ClampShort(image.cellIncY);
    // Rounds the row up to whole 32-bit words: a width of 10 gives 4 bytes, a width of 33 gives 8.
    // A glyph 33 wide and 12 high therefore needs 96 bytes.
    const size_t stride = (image.width + 31) / 32 * 4;
    const size_t size = stride * image.height;
    if (format == GGO_METRICS || !pvBuffer || cjBuffer == 0) return static_cast<DWORD>(size);
    if (cjBuffer < size) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return GDI_ERROR;
    }
    auto* out = static_cast<std::uint8_t*>(pvBuffer);
    // The rows are copied at the image's own pitch, so the padding up to the stride has to be
    // cleared first.
    std::memset(out, 0, size);
    for (size_t row = 0; row < image.height; ++row) {
      std::memcpy(out + row * stride, image.bits.data() + row * image.pitch, image.pitch);
    }
    return static_cast<DWORD>(size);
  });
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE lpSize) {
  // A null string is accepted when the count is 0.
  if (!lpSize || c < 0 || (!lpString && c > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return vq::gdi::WithSelectedFace(hdc, FALSE, [&](const FontFace& face) {
    std::int64_t width = 0;  // a long text of wide glyphs must not overflow on the way
    for (char32_t character : vq::gdi::CodePoints(lpString, static_cast<size_t>(c))) {
      LONG advance = 0;
      if (!face.Advance(face.GlyphIndex(character), &advance)) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
      }
      width += advance;
    }
    *lpSize = {static_cast<LONG>(std::min<std::int64_t>(width, 0x7FFFFFFF)),
               face.metrics().tmHeight};
    return TRUE;
  });
}

BOOL GetCharWidth32W(HDC hdc, UINT iFirst, UINT iLast, PINT lpBuffer) {
  if (!lpBuffer || iLast < iFirst) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return vq::gdi::WithSelectedFace(hdc, FALSE, [&](const FontFace& face) {
    // The end test sits after the work, so a range ending at 0xFFFFFFFF stops there instead of
    // wrapping to 0 and running on. The buffer must hold iLast - iFirst + 1 entries; on failure
    // those before the failing character are already written.
    for (UINT character = iFirst;; ++character) {
      LONG advance = 0;
      if (!face.Advance(face.GlyphIndex(character), &advance)) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
      }
      lpBuffer[character - iFirst] = advance;
      if (character == iLast) return TRUE;
    }
  });
}

namespace vq {
size_t LiveGdiObjectCount() { return gdi::liveObjects.load(); }
}  // namespace vq
