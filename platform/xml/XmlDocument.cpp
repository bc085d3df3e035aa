#include "xml/XmlDocument.h"

#include <pugixml.hpp>

#include <cstdint>
#include <filesystem>
#include <new>
#include <optional>

#include "win32/files.h"
#include "win32/text.h"

namespace vq {
namespace {

// A configuration file is a few kilobytes; anything near this size is not one, and is not
// read into memory whole.
constexpr std::uintmax_t kLargestDocumentBytes = 16u << 20;

pugi::xml_node NodeOf(void* handle) {
  return pugi::xml_node(static_cast<pugi::xml_node_struct*>(handle));
}

// A document is one element, with nothing but markup (comments, processing instructions)
// beside it.
bool HasOneTopElement(const pugi::xml_document& document) {
  int elements = 0;
  for (const pugi::xml_node node : document.children()) {
    if (node.type() == pugi::node_element) {
      ++elements;
    } else if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
      return false;
    }
  }
  return elements == 1;
}

bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

struct XmlDocument::Impl {
  pugi::xml_document document;
  bool usable = false;
};

XmlDocument::XmlDocument() noexcept : impl_(new (std::nothrow) Impl) {}

XmlDocument::~XmlDocument() { delete impl_; }

bool XmlDocument::Load(std::u16string_view platformPath) noexcept {
  if (impl_ == nullptr) return false;
  impl_->usable = false;
  try {
    impl_->document.reset();
    const std::optional<std::string> file = LocalFileForPlatformPath(platformPath);
    if (!file) return false;
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(*file, error);
    if (error || bytes > kLargestDocumentBytes) return false;
    // Read as a fragment so that text outside the top element is kept and can be refused
    // below. Entities stay as text: the reader never fetches anything a document points to.
    const pugi::xml_parse_result result = impl_->document.load_file(
        file->c_str(), pugi::parse_default | pugi::parse_fragment, pugi::encoding_auto);
    if (result.status != pugi::status_ok || !HasOneTopElement(impl_->document)) {
      impl_->document.reset();
      return false;
    }
    impl_->usable = true;
    return true;
  } catch (...) {
    impl_->document.reset();
    return false;
  }
}

bool XmlDocument::usable() const noexcept { return impl_ != nullptr && impl_->usable; }

XmlNode XmlDocument::Document() const noexcept {
  if (!usable()) return XmlNode();
  return XmlNode(impl_->document.internal_object());
}

std::vector<XmlNode> XmlDocument::Select(XmlNode context, std::u16string_view path) const noexcept {
  std::vector<XmlNode> elements;
  if (!usable() || !context) return elements;
  try {
    const pugi::xpath_query query(Utf16ToUtf8(path).c_str());
    if (!query || query.return_type() != pugi::xpath_type_node_set) return elements;
    pugi::xpath_node_set found = query.evaluate_node_set(NodeOf(context.handle_));
    found.sort();
    elements.reserve(found.size());
    for (const pugi::xpath_node& hit : found) {
      if (hit.node().type() == pugi::node_element) {
        elements.push_back(XmlNode(hit.node().internal_object()));
      }
    }
  } catch (...) {
    // A malformed expression or a selection that ran out of memory selects nothing.
    elements.clear();
  }
  return elements;
}

std::u16string XmlDocument::Text(XmlNode element) const noexcept {
  if (!usable() || !element) return std::u16string();
  try {
    const pugi::xml_node top = NodeOf(element.handle_);
    std::string text;
    // Walked without recursion, so that a deeply nested document cannot exhaust the stack.
    for (pugi::xml_node node = top.first_child(); node && node != top;) {
      if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
        text += node.value();
      }
      if (node.first_child()) {
        node = node.first_child();
        continue;
      }
      while (node != top && !node.next_sibling()) node = node.parent();
      if (node != top) node = node.next_sibling();
    }
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsXmlBlank(text[begin])) ++begin;
    while (end > begin && IsXmlBlank(text[end - 1])) --end;
    return Utf8ToUtf16(std::string_view(text).substr(begin, end - begin));
  } catch (...) {
    return std::u16string();
  }
}

XmlNode XmlDocument::Parent(XmlNode node) const noexcept {
  if (!usable() || !node) return XmlNode();
  const pugi::xml_node parent = NodeOf(node.handle_).parent();
  if (parent.type() != pugi::node_element) return XmlNode();
  return XmlNode(parent.internal_object());
}

XmlNode XmlDocument::FirstChild(XmlNode node, std::u16string_view name) const noexcept {
  if (!usable() || !node) return XmlNode();
  try {
    const std::string wanted = Utf16ToUtf8(name);
    for (pugi::xml_node child : NodeOf(node.handle_).children()) {
      // Processing instructions have names too; only elements count.
      if (child.type() == pugi::node_element && wanted == child.name()) {
        return XmlNode(child.internal_object());
      }
    }
    return XmlNode();
  } catch (...) {
    return XmlNode();
  }
}

}  // namespace vq
