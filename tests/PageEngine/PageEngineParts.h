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

// The object that holds the interface member at `offset`.
template <class Object>
Object* ObjectOf(const void* member, size_t offset) {
  return (Object*) ((char*) member - offset);
}

bool SameIid(REFIID a, REFIID b);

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

}  // namespace PageEngine
}  // namespace QarnoTest
