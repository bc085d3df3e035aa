#include "PdfDocument.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "PdfDevice.h"
#include "PdfText.h"

extern "C" {
#include <mupdf/pdf.h>
}

namespace vq::input {

namespace {

// MuPDF's messages are collected here rather than printed, so that they reach the user
// named after the file they concern.
void CollectWarning(void* user, const char* message) {
  // MuPDF calls this from C code, which a C++ exception must not unwind through; if memory runs
  // out the message is lost instead.
  try {
    static_cast<std::vector<std::string>*>(user)->emplace_back(message);
  } catch (...) {
  }
}
void IgnoreError(void*, const char*) {}

// The first bytes of the file, to tell a PDF from anything else before MuPDF tries to
// rebuild one out of it.
bool HasPdfHeader(const std::string& path, std::string& fault) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    fault = std::string("it cannot be read: ") + std::strerror(errno);
    return false;
  }
  char head[1024];
  const size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  // Readers accept the header anywhere in the first kilobyte.
  const std::string_view text(head, got);
  // The view carries its own length because the buffer has no terminating zero and a short file
  // fills only part of it.
  if (text.find("%PDF-") == std::string_view::npos) {
    fault = got == 0 ? "the file is empty" : "it is not a PDF (no %PDF- header)";
    return false;
  }
  return true;
}

pdf_document* TryOpen(fz_context* ctx, const char* path) {
  // Volatile, because a local changed between the setjmp inside fz_try and a long jump out of it
  // otherwise has an indeterminate value afterwards.
  pdf_document* volatile doc = nullptr;
  fz_try(ctx) { doc = pdf_open_document(ctx, path); }
  fz_catch(ctx) { doc = nullptr; }
  return doc;
}

int TryCountPages(fz_context* ctx, fz_document* doc) {
  volatile int count = -1;
  fz_try(ctx) { count = fz_count_pages(ctx, doc); }
  fz_catch(ctx) { count = -1; }
  return count;
}

// The document's title from its information dictionary, or empty.
std::string TryTitle(fz_context* ctx, fz_document* doc) {
  char buffer[512] = {};
  volatile int length = -1;
  fz_try(ctx) { length = fz_lookup_metadata(ctx, doc, FZ_META_INFO_TITLE, buffer, sizeof buffer); }
  fz_catch(ctx) { length = -1; }
  if (length <= 0) return {};
  return std::string(buffer, strnlen(buffer, sizeof buffer));
}

// The pages the page tree holds, counted up to `claimed`: its leaves, each node visited once
// whatever loops the tree has, however deep it is nested. A tree that claims more pages than
// it holds is counted as it is.
int CountTreePages(fz_context* ctx, pdf_document* doc, int claimed) {
  std::vector<pdf_obj*> pending;
  std::unordered_set<int> visited;
  volatile int count = 0;
  fz_try(ctx) {
    pdf_obj* root = pdf_dict_get(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root)),
                                 PDF_NAME(Pages));
    if (root != nullptr) pending.push_back(root);
    while (!pending.empty() && count < claimed) {
      pdf_obj* node = pending.back();
      pending.pop_back();
      if (pdf_is_indirect(ctx, node) && !visited.insert(pdf_to_num(ctx, node)).second) continue;
      pdf_obj* kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
      if (!pdf_is_array(ctx, kids)) {
        if (pdf_is_dict(ctx, node)) count = count + 1;
        continue;
      }
      // Last first, so that the first kid is taken next.
      for (int i = pdf_array_len(ctx, kids) - 1; i >= 0; --i) {
        pending.push_back(pdf_array_get(ctx, kids, i));
      }
    }
  }
  fz_catch(ctx) {}
  return count;
}

fz_page* TryLoadPage(fz_context* ctx, fz_document* doc, int index, fz_rect* bounds) {
  fz_page* volatile page = nullptr;
  fz_try(ctx) {
    page = fz_load_page(ctx, doc, index);
    *bounds = fz_bound_page(ctx, page);
  }
  fz_catch(ctx) {
    // Loading may have succeeded and only the bounds failed, so the page is released here;
    // dropping null does nothing.
    fz_drop_page(ctx, page);
    page = nullptr;
  }
  return page;
}

}  // namespace

struct PdfDocument::Impl {
  std::string path;
  std::string name;  // what messages call the document
  fz_context* ctx = nullptr;
  pdf_document* doc = nullptr;
  // The document's colour profiles, released before the document.
  std::unique_ptr<DocumentColours> colours;
  int pages = 0;
  std::vector<std::string> warnings;

  ~Impl() {
    if (ctx == nullptr) return;
    colours.reset();
    // The fonts its text handed to the platform go with it.
    ReleaseDocumentFonts(ctx);
    pdf_drop_document(ctx, doc);
    fz_drop_context(ctx);
  }
  fz_document* document() const { return &doc->super; }
  [[noreturn]] void Fail(const std::string& what) const { throw PdfError(name + ": " + what); }
  std::string Caught() const { return fz_caught_message(ctx); }
};

PdfDocument::PdfDocument(const std::string& path, const std::string& name)
    : impl_(std::make_unique<Impl>()) {
  Impl& d = *impl_;
  d.path = path;
  d.name = name.empty() ? path : name;
  std::string fault;
  if (!HasPdfHeader(path, fault)) d.Fail(fault);
  d.ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  if (d.ctx == nullptr) d.Fail("MuPDF could not start");
  fz_set_warning_callback(d.ctx, CollectWarning, &d.warnings);
  fz_set_error_callback(d.ctx, IgnoreError, nullptr);
  d.doc = TryOpen(d.ctx, path.c_str());
  if (d.doc == nullptr) d.Fail("it is damaged and cannot be read: " + d.Caught());
  if (fz_needs_password(d.ctx, d.document())) d.Fail("it is encrypted and needs a password");
  d.pages = TryCountPages(d.ctx, d.document());
  if (d.pages < 0) d.Fail("it is damaged: its pages cannot be found: " + d.Caught());
  if (d.pages == 0) d.Fail("it is damaged or empty: it has no pages");
  // The count is what the page tree claims; the work is bounded by the pages it holds. One
  // page past them stays, so that the missing pages are reported as damage where they start.
  const int held = CountTreePages(d.ctx, d.doc, d.pages);
  if (held < d.pages) d.pages = held + 1;
  d.colours = std::make_unique<DocumentColours>();
  d.colours->TakeProfiles(d.ctx, d.doc);
  fz_flush_warnings(d.ctx);
  if (pdf_was_repaired(d.ctx, d.doc)) {
    d.warnings.emplace_back("the file is damaged; its cross-reference table was rebuilt");
  }
}

PdfDocument::~PdfDocument() = default;

const std::string& PdfDocument::path() const { return impl_->path; }
const std::string& PdfDocument::name() const { return impl_->name; }

std::string PdfDocument::Title() const {
  std::string title = TryTitle(impl_->ctx, impl_->document());
  // A title is one line of text: controls and surrounding blanks go.
  for (char& c : title) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  const size_t first = title.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return title.substr(first, title.find_last_not_of(' ') - first + 1);
}

int PdfDocument::PageCount() const { return impl_->pages; }

PageSize PdfDocument::SizeOf(int index) {
  Impl& d = *impl_;
  if (index < 0 || index >= d.pages) d.Fail("it has no page " + std::to_string(index + 1));
  fz_rect bounds = fz_empty_rect;
  fz_page* page = TryLoadPage(d.ctx, d.document(), index, &bounds);
  if (page == nullptr) d.Fail("page " + std::to_string(index + 1) + " is damaged: " + d.Caught());
  fz_drop_page(d.ctx, page);
  return PageSize{bounds.x1 - bounds.x0, bounds.y1 - bounds.y0, bounds.x0, bounds.y0};
}

PageDrawing PdfDocument::Draw(int index, const PageGeometry& geometry) {
  Impl& d = *impl_;
  fz_rect bounds = fz_empty_rect;
  fz_page* page =
      index >= 0 && index < d.pages ? TryLoadPage(d.ctx, d.document(), index, &bounds) : nullptr;
  PageDrawing drawing;
  if (page == nullptr) {
    drawing.warnings.push_back("the page is damaged and was left empty: " + d.Caught());
    return drawing;
  }
  try {
    drawing = DrawPageCalls(d.ctx, page, geometry, d.colours.get());
  } catch (...) {
    fz_drop_page(d.ctx, page);
    throw;
  }
  fz_drop_page(d.ctx, page);
  // MuPDF's store keeps every font and image a page loaded; it counts a font as a few bytes, so
  // its limit never bites and a long document's resources would pile up. A tenth of what it
  // holds goes after each page, the least recently used first: what the next pages use again
  // stays, what no page has used for long goes.
  fz_shrink_store(d.ctx, 90);
  if (!geometry.warning.empty()) drawing.warnings.push_back(geometry.warning);
  fz_flush_warnings(d.ctx);
  for (std::string& w : d.warnings) drawing.warnings.push_back(std::move(w));
  d.warnings.clear();
  if (!drawing.fault.empty()) {
    d.Fail("page " + std::to_string(index + 1) + " cannot be printed: " + drawing.fault);
  }
  return drawing;
}

std::vector<std::string> PdfDocument::TakeWarnings() {
  fz_flush_warnings(impl_->ctx);
  std::vector<std::string> taken = std::move(impl_->warnings);
  impl_->warnings.clear();
  return taken;
}

// Keeps the order and duplicates as written: "5,1-2,5" gives 5, 1, 2, 5.
std::vector<int> ParsePageRanges(const std::string& text, int pageCount, const std::string& file) {
  auto fail = [&](const std::string& what) -> PdfError { return PdfError(file + ": " + what); };
  auto number = [&](const std::string& part) {
    // Nine digits at most, so stoi cannot overflow an int.
    if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != part.npos) {
      throw fail("the page range \"" + text + "\" is not of the form 1-3,5");
    }
    const int page = std::stoi(part);
    if (page < 1) throw fail("the page range \"" + text + "\" names page 0; pages count from 1");
    if (page > pageCount) {
      throw fail("the page range \"" + text + "\" names page " + part + ", but the document has " +
                 std::to_string(pageCount) + (pageCount == 1 ? " page" : " pages"));
    }
    return page;
  };
  std::vector<int> pages;
  size_t start = 0;
  // Uses <= so that empty text or a trailing comma yields an empty part, which number() rejects.
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const std::string part =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const size_t dash = part.find('-');
    if (dash == std::string::npos) {
      pages.push_back(number(part));
    } else {
      const int first = number(part.substr(0, dash));
      const std::string rest = part.substr(dash + 1);
      // An open end runs to the last page: "4-" in a six-page document gives 4, 5, 6. "-3" fails,
      // as its first number is empty.
      const int last = rest.empty() ? pageCount : number(rest);
      if (last < first) throw fail("the page range \"" + text + "\" runs backwards");
      for (int page = first; page <= last; ++page) pages.push_back(page);
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return pages;
}

}  // namespace vq::input
