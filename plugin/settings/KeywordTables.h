// The keyword tables of the printer features whose option is stored as a number: the
// position of the option's keyword in its table is what the private devmode and the PDEV
// keep. The order of every table is therefore part of the stored format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "win32/types.h"

namespace vq {

// "VQPrinterCode". Only VQTRX5 is treated apart from the other models, which just give their
// position.
inline constexpr PCWSTR kModelKeywords[] = {
    u"MODEL_NOT_NEEDED", u"VQTRX5", u"VQRN310", u"VQRN315", u"VQRN620", u"VQRN625", u"VQMX880",
};
inline constexpr std::int32_t kPrinterCodeTrx5 = 1;

// "VQColorMode"; the positions are the devmode's colorMode values.
inline constexpr PCWSTR kColourModeKeywords[] = {
    u"INVALID_COLOR_MODE",
    u"MONOCHROME_MODE",
    u"COLOR_MODE",
};

// "VQPosterPrintingOption".
inline constexpr PCWSTR kPosterKeywords[] = {
    u"POSTER_2",
    u"POSTER_3",
    u"POSTER_4",
    u"POSTER_5",
};

// "VQPDLType".
inline constexpr PCWSTR kPdlKeywords[] = {
    u"INVALID_PDL", u"PDL_PCL5", u"PDL_PCL6", u"PDL_PS", u"PDL_PCL3",
};

// "VQMaxResolution".
inline constexpr PCWSTR kResolutionKeywords[] = {
    u"PDM_INVALID_RESOLUTION", u"PDM_150DPI", u"PDM_300DPI", u"PDM_600DPI", u"PDM_1200DPI",
};

// "VQJobAccounting".
inline constexpr PCWSTR kJobAccountingKeywords[] = {
    u"INVALID_VQJOBACCT",
    u"VQJOBACCT_JOBACNT",
    u"VQJOBACCT_TIMESTAMP",
    u"VQJOBACCT_JOBACNT_TIMESTAMP",
};

// "VQPJLEncoding". The keyword at the PDEV's pjlEncoding is also the name of the encoding
// that PJL text is filtered for.
inline constexpr PCWSTR kPjlEncodingKeywords[] = {
    u"INVALID_VQENCODING", u"UTF8", u"7bitEncoding", u"8bitEncoding", u"UTF8Subset",
};

static_assert(std::size(kModelKeywords) == 7);
static_assert(std::size(kColourModeKeywords) == 3);
static_assert(std::size(kPosterKeywords) == 4);
static_assert(std::size(kPdlKeywords) == 5);
static_assert(std::size(kResolutionKeywords) == 5);
static_assert(std::size(kJobAccountingKeywords) == 4);
static_assert(std::size(kPjlEncodingKeywords) == 5);

// The keyword at a stored position, or null for a position outside the table (a stored
// record may hold anything).
template <std::size_t count>
constexpr PCWSTR KeywordAt(const PCWSTR (&table)[count], std::int32_t index) {
  return index >= 0 && static_cast<std::size_t>(index) < count ? table[index] : nullptr;
}

}  // namespace vq
