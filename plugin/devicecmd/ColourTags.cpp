#include "devicecmd/ColourTags.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

#include "core/HostServices.h"
#include "core/LocalBlock.h"
#include "core/RenderPdev.h"
#include "settings/FeatureQuery.h"
#include "win32/heap.h"
#include "win32/text.h"

namespace vq {
namespace {

using Text = std::u16string_view;

constexpr Text kBlockStart = u"[F][VQToneWise]";
constexpr Text kBlockOpen = u"[F]";
constexpr Text kBlockEnd = u"[/F]";
constexpr Text kPairStart = u"[SF]";
constexpr Text kPairEnd = u"[/SF]";
constexpr Text kColorMap = u"ColorMap";

// Each option's command is written "[C:command]"; the three characters of its marker are not
// part of what the printer is sent.
constexpr size_t kCommandMarker = 3;
constexpr BYTE kEscape = 0x1B;
// Plain tags are short commands; more than this is not sent.
constexpr size_t kPlainTagBytes = 31;
// The part of a colour map sent as it is, its command ("*o3W"); the digits after it are sent
// as byte values.
constexpr size_t kColourMapCommandBytes = 4;
// Room for a command text of kColourTagUnits - 1 units in any code page.
constexpr size_t kAnsiCommandBytes = (kColourTagUnits - 1) * 4;

template <size_t units>
Text View(const WCHAR (&text)[units]) {
  return Text(text, WideLength(text, units));
}

// Stores text cut to the room of the field.
template <size_t units>
void Store(WCHAR (&to)[units], Text from) {
  const size_t count = std::min(from.size(), units - 1);
  std::copy_n(from.data(), count, to);
  to[count] = 0;
}

// The text from `from` to `to`, both clamped to the text.
Text Slice(Text text, size_t from, size_t to) {
  from = std::min(from, text.size());
  to = std::clamp(to, from, text.size());
  return text.substr(from, to - from);
}

// The next "_"-separated part of a header, and the rest after its separator.
Text NextPart(Text& rest) {
  const size_t cut = rest.find(u'_');
  const Text part = Slice(rest, 0, cut);
  rest = cut == Text::npos ? Text() : rest.substr(cut + 1);
  return part;
}

// Fills a node from the text of one "[SF]" ... "[/SF]" pair.
void ParsePair(PDEVOBJ devobj, Text pair, ColourTagNode& node) {
  const size_t headerEnd = pair.find(u']');
  Text header = Slice(pair, 0, headerEnd);
  if (!header.empty() && header.front() == u'[') header.remove_prefix(1);

  Text rest = header;
  NextPart(rest);  // the family
  Store(node.objectType, NextPart(rest));
  Store(node.tagKind, NextPart(rest));

  WCHAR feature[kFeatureOptionUnits];
  Store(feature, header);
  WCHAR option[kFeatureOptionUnits];
  if (!QueryFeatureOption(devobj, feature, option)) return;
  const Text keyword = View(option);
  Store(node.optionKeyword, keyword);

  // The options follow the header; the header itself names the feature, and an option
  // keyword found inside it ("Color" in "..._ColorMap") would take the rest of the header
  // for its command.
  const Text options = headerEnd == Text::npos ? Text() : pair.substr(headerEnd + 1);
  const size_t at = options.find(keyword);
  if (at == Text::npos) return;
  size_t start = at + keyword.size();
  while (start < options.size() && options[start] == u']') ++start;
  Text command = Slice(options, start, options.find(u']', start));
  // A text no longer than its marker carries no command.
  if (command.size() <= kCommandMarker) return;
  command.remove_prefix(kCommandMarker);
  Store(node.commandText, command);
}

// Appends a node per pair of the colour-tag block to the PDEV's list.
void ParseBlock(PDEVOBJ devobj, RenderPdev& pdev, Text block) {
  ColourTagNode** link = &pdev.colourTagList;
  while (*link != nullptr) link = &(*link)->next;
  size_t position = 0;
  for (;;) {
    const size_t open = block.find(kPairStart, position);
    if (open == Text::npos) return;
    const size_t body = open + kPairStart.size();
    const size_t close = block.find(kPairEnd, body);
    if (close == Text::npos) return;
    auto* node = static_cast<ColourTagNode*>(LocalAlloc(LPTR, sizeof(ColourTagNode)));
    if (node == nullptr) return;
    ParsePair(devobj, block.substr(body, close - body), *node);
    *link = node;
    link = &node->next;
    position = close + kPairEnd.size();
  }
}

// Sends one node: the escape byte, then the command. False when the command could not be
// converted or written.
bool SendNode(PDEVOBJ devobj, const ColourTagNode& node) {
  const Text command = View(node.commandText);
  // A feature without option has no command; an escape byte on its own would swallow the first
  // byte of whatever the printer reads next.
  if (command.empty()) return true;
  char ansi[kAnsiCommandBytes];
  const int converted =
      WideCharToMultiByte(CP_ACP, 0, command.data(), static_cast<int>(command.size()), ansi,
                          static_cast<int>(sizeof ansi), nullptr, nullptr);
  if (converted <= 0) return false;
  const size_t length = static_cast<size_t>(converted);

  BYTE out[1 + kAnsiCommandBytes];
  size_t count = 0;
  out[count++] = kEscape;
  if (View(node.tagKind) != kColorMap) {
    const size_t sent = std::min(length, kPlainTagBytes);
    std::memcpy(out + count, ansi, sent);
    count += sent;
  } else {
    const size_t head = std::min(length, kColourMapCommandBytes);
    std::memcpy(out + count, ansi, head);
    count += head;
    // The map's values are written as digits and sent as the bytes they stand for.
    for (size_t i = head; i < length; ++i) out[count++] = static_cast<BYTE>(ansi[i] - '0');
  }
  return WriteSpoolViaProcs(devobj, out, static_cast<DWORD>(count)) == count;
}

}  // namespace

void ReadColourTags(PDEVOBJ devobj) noexcept {
  RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr || devobj->pOEMDM == nullptr || pdev->driverServices == nullptr) return;

  DWORD size = 0;
  GetGpdData(devobj, nullptr, 0, &size);
  // One byte more than the data, so that the text always ends inside the buffer.
  if (size == 0 || size >= static_cast<DWORD>(INT_MAX)) return;
  LocalBlock bytes(size + 1);
  if (bytes.As<char>() == nullptr) return;
  DWORD written = 0;
  if (!GetGpdData(devobj, bytes.As<char>(), size + 1, &written) || written != size) return;
  const char* data = bytes.As<char>();
  const void* nul = std::memchr(data, 0, size);
  const int length = static_cast<int>(nul != nullptr ? static_cast<const char*>(nul) - data : size);
  if (length == 0) return;

  const int units = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, data, length, nullptr, 0);
  if (units <= 0) return;
  LocalBlock wide((static_cast<SIZE_T>(units) + 1) * sizeof(WCHAR));
  if (wide.As<WCHAR>() == nullptr) return;
  if (MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, data, length, wide.As<WCHAR>(), units) != units) {
    return;
  }
  const Text text(wide.As<WCHAR>(), static_cast<size_t>(units));

  const size_t start = text.find(kBlockStart);
  if (start == Text::npos) return;
  // The block runs to its end marker, or to the end of the data when the marker is missing.
  Text block = text.substr(start + kBlockOpen.size());
  block = Slice(block, 0, block.find(kBlockEnd));
  pdev->colourTagsLoaded = 1;
  ParseBlock(devobj, *pdev, block);
}

void SendColourTags(PDEVOBJ devobj, PCWSTR objectType) noexcept {
  RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr || objectType == nullptr || pdev->colourTagList == nullptr) return;
  if (pdev->colourTagsLoaded != 1) return;
  const size_t length = WideLength(objectType, kColourTagUnits);
  // Longer than any stored type: no node can have it.
  if (length == kColourTagUnits) return;
  const Text requested(objectType, length);
  if (requested == View(pdev->lastColourTag)) return;

  for (const ColourTagNode* node = pdev->colourTagList; node != nullptr; node = node->next) {
    if (View(node->objectType) == requested && !SendNode(devobj, *node)) return;
  }
  Store(pdev->lastColourTag, requested);
}

void FreeColourTagList(ColourTagNode* head) noexcept {
  while (head != nullptr) {
    ColourTagNode* next = head->next;
    LocalFree(head);
    head = next;
  }
}

}  // namespace vq
