// The colour tags of the printer description: per kind of object, the commands that select
// its colour treatment.
#pragma once

#include "unidrv/printoem.h"

namespace vq {

inline constexpr size_t kColourTagUnits = 256;

// Taken from the local heap by the reader; the PDEV owns the list.
struct ColourTagNode {
  WCHAR objectType[kColourTagUnits];
  WCHAR tagKind[kColourTagUnits];
  WCHAR optionKeyword[kColourTagUnits];
  WCHAR commandText[kColourTagUnits];
  ColourTagNode* next;
};

// Reads the colour-tag blocks of the printer description into the PDEV's list.
void ReadColourTags(PDEVOBJ devobj) noexcept;

// Frees every node of a list.
void FreeColourTagList(ColourTagNode* head) noexcept;

}  // namespace vq
