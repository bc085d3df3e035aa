// The PCL soft fonts the watermarks print with: a scalable TrueType soft font (header format
// 15 with its panose, global-data and terminating segments; characters of class 15 carrying
// the outlines) and a bitmap soft font (header format 20; characters of class 1 carrying glyph
// bitmaps). The bytes go out as PCL; the watermark drawings call these only in PCL mode.
//
// Every download command states the number of bytes that follow it. A font or character
// whose bytes that count cannot describe is refused before anything of it is written: the
// printer would otherwise read the rest of the job as font data.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "fonts/TrueTypeTables.h"
#include "unidrv/printoem.h"

namespace vq {

// The largest byte count of one character download command.
inline constexpr std::uint32_t kMaxDownloadBlockBytes = 32767;
// The largest byte count a font header command can carry.
inline constexpr std::uint32_t kMaxFontHeaderBytes = 0xFFFF;

// Builds the TrueType soft font header of `image` for `state` under the font ID
// state.fontIdBase and sends it with its segments. False, with nothing sent, when the face
// name cannot be converted to the ANSI code page, the font does not hold together
// (CheckFontImage), or its global data would not fit the header's 16-bit byte count.
bool DownloadTrueTypeFont(PDEVOBJ devobj, std::u16string_view faceName, FontImage image,
                          const SoftFontState& state) noexcept;
// Whether the font's header command, with its global data, is longer than the count a header
// command carries (kMaxFontHeaderBytes); false for a font whose tables cannot be planned.
bool TrueTypeHeaderTooLarge(FontImage image) noexcept;
// The same for an image that CheckFontImage has accepted for `state`, which is not checked
// again.
bool DownloadCheckedTrueTypeFont(PDEVOBJ devobj, std::u16string_view faceName, FontImage image,
                                 const SoftFontState& state) noexcept;

// Sends glyph `glyphIndex` of `image` as character `code` of the current soft font. False,
// with nothing sent, when the glyph has no data or is too large for one command.
bool DownloadTrueTypeCharacter(PDEVOBJ devobj, FontImage image, std::int32_t code,
                               std::uint32_t glyphIndex) noexcept;
// The same through a locator made once for the image.
bool DownloadTrueTypeCharacter(PDEVOBJ devobj, const GlyphLocator& glyphs, std::int32_t code,
                               std::uint32_t glyphIndex) noexcept;

// Sends every character of `text` (in the ANSI code page) to the soft font state.fontIdBase,
// as often as it occurs, through state.glyphs, and the components of a composite glyph once
// each (under code 0xFFFF). A character that cannot be sent (a glyph without data, or too
// large for one command) is skipped alone and counted in `skipped`. True when every character
// went down; false when one was skipped or the text cannot be converted.
bool DownloadTextCharacters(PDEVOBJ devobj, std::u16string_view text, FontImage image,
                            const SoftFontState& state, std::uint32_t* skipped = nullptr) noexcept;

// The text metrics of the font a bitmap soft font is made from.
struct BitmapFontMetrics {
  std::int32_t ascent;
  std::int32_t maxCharWidth;
  std::int32_t height;
  std::int32_t aveCharWidth;
};

// Where the bitmap font header finds its metrics: the screen device context with the
// watermark font selected. `read` asks the font services for the text metrics of `context`
// and answers false when they fail.
struct TextMetricsSource {
  bool (*read)(void* context, BitmapFontMetrics* metrics) = nullptr;
  void* context = nullptr;
};

// Sends the bitmap soft font header under the ID state.fontIdBase + idOffset. False, with
// nothing sent, without the public devmode or when the metrics cannot be read.
bool DownloadBitmapFontHeader(PDEVOBJ devobj, const TextMetricsSource& metrics,
                              const SoftFontState& state, std::uint32_t idOffset) noexcept;

// Sends a glyph bitmap of width x height pixels (rows top first, each padded to whole 32-bit
// words) as the current character, in commands of at most kMaxDownloadBlockBytes. Nothing is
// sent (false) for an empty glyph, a bitmap shorter than its rows, or a glyph whose size the
// character descriptor cannot hold.
bool DownloadBitmapCharacter(PDEVOBJ devobj, std::int32_t width, std::int32_t height,
                             std::int32_t originX, std::int32_t originY,
                             std::span<const std::uint8_t> bitmap) noexcept;

}  // namespace vq
