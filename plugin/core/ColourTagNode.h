// A colour tag of the printer description as the PDEV keeps it: per kind of object, the
// commands that select its colour treatment.
#pragma once

#include <cstddef>

#include "unidrv/printoem.h"

namespace vq {

inline constexpr size_t kColourTagUnits = 256;

// The object types the drawing hooks ask colour tags for.
inline constexpr WCHAR kColourTagText[] = u"Text";
inline constexpr WCHAR kColourTagGraphics[] = u"Graphics";
inline constexpr WCHAR kColourTagPhotos[] = u"Photos";

// Taken from the local heap by the reader; the PDEV owns the list. Each string holds at most
// 255 units and its NUL.
struct ColourTagNode {
  WCHAR objectType[kColourTagUnits];
  WCHAR tagKind[kColourTagUnits];
  WCHAR optionKeyword[kColourTagUnits];
  WCHAR commandText[kColourTagUnits];
  ColourTagNode* next;
};
static_assert(offsetof(ColourTagNode, next) == 4 * kColourTagUnits * sizeof(WCHAR));

}  // namespace vq
