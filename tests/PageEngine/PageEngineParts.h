// The stand-in page engine's inside: the HTML subset reader, the document
// objects the host reads (document, element collections, elements, frame
// collections, frame windows and their browsers) and the slot traps. The
// engine's sources are built with CINTERFACE: every COM object here is a
// plain struct whose first members are interface structs (a table
// pointer each), so an interface pointer converts to its object by offset.
#pragma once

#ifndef CINTERFACE
#error "the page engine is built with CINTERFACE"
#endif

#include <exdisp.h>
#include <mshtml.h>
#include <ole2.h>
#include <servprov.h>
#include <stddef.h>

#include <string>
#include <utility>
#include <vector>

namespace QarnoTest {
namespace PageEngine {

// A journal line (printf-style wide format).
void Note(const wchar_t* format, ...);

// Every slot of a table of operations set to a trap that names its slot;
// the engine then sets the operations it offers.
void FillTraps(void** slots, size_t count);
template <class Table>
void SetTraps(Table& table) {
  FillTraps((void**) &table, sizeof(Table) / sizeof(void*));
}

// The one table of operations of type Table, made on first use: traps in
// every slot, then `fill` sets the operations offered.
template <class Table>
Table* TableOf(void (*fill)(Table& table)) {
  static Table sTable;
  static bool sReady = (SetTraps(sTable), fill(sTable), true);
  (void) sReady;
  return &sTable;
}

// The object that holds the interface member at `offset`.
template <class Object>
Object* ObjectOf(const void* member, size_t offset) {
  return (Object*) ((char*) member - offset);
}

bool SameIid(REFIID a, REFIID b);

// The IUnknown of an object whose first member is its one interface and
// which counts its references in mRefs; Drop(object), found by argument
// lookup, frees it when the count reaches zero. The query answers the
// listed interfaces with that one interface pointer.
#define QARNO_COUNTED(table, Object, Interface, ...)                                    \
  (table).QueryInterface = CountedQuery<Object, Interface, &IID_IUnknown, __VA_ARGS__>; \
  (table).AddRef = CountedAddRef<Object, Interface>;                                    \
  (table).Release = CountedRelease<Object, Interface>
template <class Object, class Interface>
ULONG STDMETHODCALLTYPE CountedAddRef(Interface* This) {
  return InterlockedIncrement(&((Object*) This)->mRefs);
}
template <class Object, class Interface>
ULONG STDMETHODCALLTYPE CountedRelease(Interface* This) {
  Object* object = (Object*) This;
  LONG refs = InterlockedDecrement(&object->mRefs);
  if (refs == 0) Drop(object);
  return refs;
}
template <class Object, class Interface, const IID*... Iids>
HRESULT STDMETHODCALLTYPE CountedQuery(Interface* This, REFIID iid, void** out) {
  for (const IID* known : {Iids...}) {
    if (SameIid(iid, *known)) {
      *out = This;
      CountedAddRef<Object>(This);
      return S_OK;
    }
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

struct Element {
  std::wstring mTag;  // lower case
  std::vector<std::pair<std::wstring, std::wstring>> mAttributes;
  // The value of attribute `name`, compared exactly or ignoring case.
  const std::wstring* Find(const std::wstring& name, bool exact) const;
};

// What the engine understands of a page.
struct PageText {
  std::wstring mTitle;
  std::wstring mBody;                 // text outside tags, blanks folded
  std::vector<Element> mElements;     // param, object, embed, iframe, frame
  std::vector<std::wstring> mScripts; // one statement per line
  std::vector<std::wstring> mFrames;  // iframe/frame src, in order
  bool mHasObject = false;
};
PageText ParsePage(const std::wstring& html);
// "host:port" of an http URL (empty for anything else).
std::wstring HostOf(const std::wstring& url);
std::wstring ResolveUrl(const std::wstring& base, const std::wstring& source);

struct Document {
  IHTMLDocument2 mHtml;
  LONG mRefs;
  std::wstring mUrl;
  PageText mText;
  struct Frame {
    Document* mDocument;
    bool mForeign;  // of another host than its parent
  };
  std::vector<Frame> mFrames;
};
// A new document (one reference) of `url`.
Document* NewDocument(const std::wstring& url, PageText text);
// Takes over the reference to `child`.
void AddFrame(Document* parent, Document* child);
inline void AddRefDocument(Document* document) { InterlockedIncrement(&document->mRefs); }
void ReleaseDocument(Document* document);
// Frees a document at its last release (its frames released with it).
void Drop(Document* document);

}  // namespace PageEngine
}  // namespace QarnoTest
