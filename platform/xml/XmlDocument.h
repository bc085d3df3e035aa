// The machine's XML document reader: a document loaded from a file of the driver directory,
// its elements selected by XPath and read as text. Nothing here throws; a document that did
// not load, a path that does not compile and a node that is not there all answer "nothing".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "win32/types.h"

namespace vq {

// A node of a loaded document: the document itself or one of its elements. An empty node
// stands for "none". Valid while its document lives.
class XmlNode {
 public:
  XmlNode() = default;
  explicit operator bool() const { return handle_ != nullptr; }
  bool operator==(const XmlNode&) const = default;

 private:
  friend class XmlDocument;
  explicit XmlNode(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

class VQ_EXPORT XmlDocument {
 public:
  XmlDocument() noexcept;
  ~XmlDocument();
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // Loads the file behind a platform path of the driver directory, replacing what the
  // document held. False, and an unusable document, when the path names no file there or the
  // file is not a well-formed document from start to end.
  bool Load(std::u16string_view platformPath) noexcept;
  bool usable() const noexcept;

  // The document node, the context of paths from the top; empty when not usable.
  XmlNode Document() const noexcept;

  // The elements that an XPath expression selects from `context`, in document order. Nodes
  // of other kinds (attributes, text) are left out. Nothing for an empty context, an
  // expression that does not compile or does not select nodes.
  std::vector<XmlNode> Select(XmlNode context, std::u16string_view path) const noexcept;

  // The element's text: all text below it joined in document order, without the white space
  // at either end.
  std::u16string Text(XmlNode element) const noexcept;

  // The enclosing element; empty for the top element and the document.
  XmlNode Parent(XmlNode node) const noexcept;

  // The first child element of that exact name.
  XmlNode FirstChild(XmlNode node, std::u16string_view name) const noexcept;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace vq
