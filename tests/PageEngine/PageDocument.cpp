// The stand-in page engine's documents: the HTML subset reader and the
// document, element collection, element, frame collection, frame window
// and frame browser objects the browser host walks in ReadParams.
//
// A frame of another host answers get_document with E_ACCESSDENIED, as a
// browser's cross-site rule does; its document is reached only through the
// frame window's IServiceProvider (IID_IWebBrowserApp -> IWebBrowser2).
#include "PageEngine/PageEngineParts.h"

#include <wctype.h>

namespace QarnoTest {
namespace PageEngine {

namespace {

std::wstring Lower(std::wstring text) {
  for (auto& ch : text) ch = (wchar_t) towlower(ch);
  return text;
}

// A position at or past the end of the text counts as no match, so callers may probe any index
// without a bounds check of their own.
bool StartsWithNoCase(const std::wstring& text, size_t at, const wchar_t* prefix) {
  for (size_t i = 0; prefix[i]; ++i)
    if (at + i >= text.size() || towlower(text[at + i]) != towlower(prefix[i])) return false;
  return true;
}

std::wstring Trim(const std::wstring& text) {
  size_t b = text.find_first_not_of(L" \t\r\n");
  // Text made up of blanks alone must leave here: substr with npos as its start would throw.
  if (b == std::wstring::npos) return std::wstring();
  size_t e = text.find_last_not_of(L" \t\r\n");
  return text.substr(b, e - b + 1);
}

// Works in one pass from left to right and never rescans its output, so "&amp;lt;" becomes "&lt;"
// and not "<". Entity names match in lower case only; an unknown entity or a bare ampersand is
// copied as it stands.
std::wstring Decode(const std::wstring& text) {
  static const struct {
    const wchar_t* mName;
    wchar_t mChar;
  } sEntities[] = {{L"&amp;", L'&'}, {L"&lt;", L'<'}, {L"&gt;", L'>'}, {L"&quot;", L'"'}, {L"&#39;", L'\''},
                   {L"&nbsp;", L' '}};
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    bool replaced = false;
    if (text[i] == L'&') {
      for (const auto& entity : sEntities) {
        if (text.compare(i, wcslen(entity.mName), entity.mName) == 0) {
          out += entity.mChar;
          // The loop's own ++i makes the last step, hence the minus one: "&lt;" at 0 sets i to 3
          // and the next turn starts at 4.
          i += wcslen(entity.mName) - 1;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i];
  }
  return out;
}

// Appends text to the body with runs of blanks folded into one.
void AppendBody(std::wstring& body, const std::wstring& text) {
  for (wchar_t ch : text) {
    bool blank = ch == L' ' || ch == L'\t' || ch == L'\r' || ch == L'\n';
    if (blank) {
      // The test looks at what the body already ends with, so folding also works across calls: "a
      // " followed by " b" gives "a b". A line end in the source counts as a blank here; the real
      // line breaks in the body are put there by ParsePage, and no blank is added after one.
      if (!body.empty() && body.back() != L' ' && body.back() != L'\n') body += L' ';
    } else {
      body += ch;
    }
  }
}

// The text from `at` up to the closing tag `close` (e.g. L"</script");
// `at` moves past that tag's '>'.
std::wstring ReadUntilClose(const std::wstring& html, size_t& at, const wchar_t* close) {
  // Without a closing tag the scan stops at the end of the page: the whole rest is returned and
  // `at` becomes html.size(), which ends ParsePage's loop.
  size_t end = at;
  while (end < html.size() && !StartsWithNoCase(html, end, close)) ++end;
  std::wstring inner = html.substr(at, end - at);
  size_t gt = html.find(L'>', end);
  at = gt == std::wstring::npos ? html.size() : gt + 1;
  return inner;
}

}  // namespace

// The first matching attribute wins when a name occurs twice. The result points into mAttributes,
// so it holds only while the element exists and its list is unchanged. Null means the attribute is
// missing; one written without a value is found and is an empty string.
const std::wstring* Element::Find(const std::wstring& name, bool exact) const {
  for (const auto& attribute : mAttributes) {
    if (exact ? attribute.first == name : Lower(attribute.first) == Lower(name)) return &attribute.second;
  }
  return nullptr;
}

// Reads the page in one forward pass; each turn of the loop consumes a stretch of text, a comment
// or a tag, and moves i past it. Nesting is not tracked: a param is stored after its object in
// page order, with no link between the two. Malformed input is never refused; an unfinished
// construct simply runs to the end of the page.
PageText ParsePage(const std::wstring& html) {
  PageText page;
  size_t i = 0, n = html.size();
  while (i < n) {
    if (html[i] != L'<') {
      size_t lt = html.find(L'<', i);
      if (lt == std::wstring::npos) lt = n;
      // Each stretch is decoded before it is appended, by which time the '<' characters that start
      // tags have been found. A decoded "&lt;" is therefore plain text and cannot open a tag.
      AppendBody(page.mBody, Decode(html.substr(i, lt - i)));
      i = lt;
      continue;
    }
    if (html.compare(i, 4, L"<!--") == 0) {
      size_t end = html.find(L"-->", i + 4);
      // A comment that is never closed swallows the rest of the page.
      i = end == std::wstring::npos ? n : end + 3;
      continue;
    }
    size_t at = i + 1;
    bool closing = at < n && html[at] == L'/';
    if (closing) ++at;
    size_t nameStart = at;
    while (at < n && (iswalnum(html[at]) || html[at] == L'!')) ++at;
    // The '!' accepted in names turns "<!DOCTYPE html>" into the tag "!doctype", which matches no
    // branch below and so leaves no trace in the page.
    std::wstring name = Lower(html.substr(nameStart, at - nameStart));
    Element element;
    element.mTag = name;
    // Each turn moves `at` forward even on odd input: with a stray '=' the key is empty, but the
    // '=' and its value are still consumed, and the empty key is then dropped.
    while (at < n && html[at] != L'>') {
      if (iswspace(html[at]) || html[at] == L'/') {
        ++at;
        continue;
      }
      size_t keyStart = at;
      while (at < n && !iswspace(html[at]) && html[at] != L'=' && html[at] != L'>' && html[at] != L'/') ++at;
      std::wstring key = html.substr(keyStart, at - keyStart);
      while (at < n && iswspace(html[at])) ++at;
      // Stays empty for an attribute without '=', which is still stored, so Find can tell it from
      // a missing one.
      std::wstring value;
      if (at < n && html[at] == L'=') {
        ++at;
        while (at < n && iswspace(html[at])) ++at;
        // A quoted value may contain '>', blanks and the other kind of quote. If its closing quote
        // is missing, it takes the rest of the page.
        if (at < n && (html[at] == L'"' || html[at] == L'\'')) {
          wchar_t quote = html[at++];
          size_t end = html.find(quote, at);
          if (end == std::wstring::npos) end = n;
          value = html.substr(at, end - at);
          at = end < n ? end + 1 : n;
        } else {
          size_t valueStart = at;
          while (at < n && !iswspace(html[at]) && html[at] != L'>') ++at;
          value = html.substr(valueStart, at - valueStart);
        }
      }
      if (!key.empty()) element.mAttributes.emplace_back(key, Decode(value));
    }
    // i must be past the tag's '>' before the branches run, because ReadUntilClose takes it as the
    // start of the content and moves it on past the closing tag.
    i = at < n ? at + 1 : n;
    if (closing) {
      // May leave several line breaks in a row; the pass at the end of the function removes the
      // empty lines. Closing tags are not stored as elements.
      if (name == L"p" || name == L"div" || name == L"h1" || name == L"h2" || name == L"li") page.mBody += L'\n';
      continue;
    }
    // The title is folded in a string of its own, so it does not show up in the body. A later
    // title replaces an earlier one.
    if (name == L"title") {
      std::wstring title;
      AppendBody(title, Decode(ReadUntilClose(html, i, L"</title")));
      page.mTitle = Trim(title);
    } else if (name == L"script") {
      // Script text is not entity-decoded. Each non-blank line becomes one entry without its
      // trailing semicolons: " f();; " is stored as "f()". Blanks between semicolons are trimmed
      // on each turn as well.
      std::wstring code = ReadUntilClose(html, i, L"</script");
      size_t start = 0;
      // With start equal to the size, the last turn sees an empty line, which is not stored, and
      // then sets start to size + 1, which ends the loop.
      while (start <= code.size()) {
        size_t end = code.find(L'\n', start);
        if (end == std::wstring::npos) end = code.size();
        std::wstring line = Trim(code.substr(start, end - start));
        while (!line.empty() && line.back() == L';') line = Trim(line.substr(0, line.size() - 1));
        if (!line.empty()) page.mScripts.push_back(line);
        start = end + 1;
      }
    } else if (name == L"style") {
      // The returned text is dropped on purpose; the call is needed to move i past the style
      // rules, which would otherwise be read as body text.
      ReadUntilClose(html, i, L"</style");
    } else if (name == L"br" || name == L"p" || name == L"div" || name == L"h1" || name == L"h2") {
      if (!page.mBody.empty() && page.mBody.back() != L'\n') page.mBody += L'\n';
    } else if (name == L"param" || name == L"object" || name == L"embed" || name == L"iframe" ||
               name == L"frame") {
      if (name == L"object" || name == L"embed") page.mHasObject = true;
      if (name == L"iframe" || name == L"frame") {
        const std::wstring* source = element.Find(L"src", false);
        // A frame without src adds an empty string, so mFrames keeps one entry for each frame
        // element, in page order. The copy has to be made before the move below, since `source`
        // points into `element`.
        page.mFrames.push_back(source ? *source : std::wstring());
      }
      page.mElements.push_back(std::move(element));
    }
  }
  // Lines of the body trimmed of blanks.
  std::wstring body;
  size_t start = 0;
  while (start < page.mBody.size()) {
    size_t end = page.mBody.find(L'\n', start);
    if (end == std::wstring::npos) end = page.mBody.size();
    std::wstring line = Trim(page.mBody.substr(start, end - start));
    // The break goes before each line but the first, so the body neither starts nor ends with one:
    // "Hi \n\n there\n" becomes "Hi\nthere".
    if (!line.empty()) body += (body.empty() ? L"" : L"\n") + line;
    start = end + 1;
  }
  page.mBody = body;
  return page;
}

std::wstring HostOf(const std::wstring& url) {
  if (!StartsWithNoCase(url, 0, L"http://")) return std::wstring();
  size_t end = url.find_first_of(L"/?#", 7);
  return Lower(url.substr(7, end == std::wstring::npos ? std::wstring::npos : end - 7));
}

// Tries the forms from the most to the least complete: a full http URL, "//host/path", "/path",
// and last a path relative to the base's folder. "//" has to be tested before "/", which it also
// matches. Segments such as ".." are not folded.
std::wstring ResolveUrl(const std::wstring& base, const std::wstring& source) {
  if (StartsWithNoCase(source, 0, L"http://")) return source;
  if (source.compare(0, 2, L"//") == 0) return L"http:" + source;
  if (!source.empty() && source[0] == L'/') return L"http://" + HostOf(base) + source;
  size_t query = base.find_first_of(L"?#");
  std::wstring path = base.substr(0, query);
  size_t slash = path.rfind(L'/');
  if (slash == std::wstring::npos || slash < 7) return path + L"/" + source;
  return path.substr(0, slash + 1) + source;
}

bool SameIid(REFIID a, REFIID b) { return IsEqualGUID(a, b) != 0; }

namespace {

// The caller owns the result and frees it with SysFreeString. Empty text gives an empty BSTR, not
// a null one.
BSTR Copy(const std::wstring& text) { return SysAllocStringLen(text.data(), (UINT) text.size()); }

// --- elements -------------------------------------------------------------

struct ElementObject {
  // Must stay the first member: AsElement casts the interface pointer straight to the object. The
  // other structs here that are reached by a plain cast depend on the same layout.
  IHTMLElement mElement;
  LONG mRefs;
  // A counted reference, taken in CollectionItem and given back in Drop. It keeps mData valid,
  // even after the host has let go of the document and the collection.
  Document* mOwner;
  // Points into the owner's mText.mElements and is not owned.
  const Element* mData;
};

ElementObject* AsElement(IHTMLElement* This) { return (ElementObject*) This; }
void Drop(ElementObject* object) {
  ReleaseDocument(object->mOwner);
  delete object;
}

// Flag bit 1: the name is matched case-sensitively. A missing attribute
// answers VT_NULL, as a browser does.
HRESULT STDMETHODCALLTYPE ElementGetAttribute(IHTMLElement* This, BSTR name, LONG flags, VARIANT* value) {
  // Treats `value` as uninitialised: whatever it held before is overwritten, not freed.
  VariantInit(value);
  const std::wstring* found = AsElement(This)->mData->Find(name ? name : L"", (flags & 1) != 0);
  if (!found) {
    value->vt = VT_NULL;
    return S_OK;
  }
  value->vt = VT_BSTR;
  value->bstrVal = Copy(*found);
  return S_OK;
}
// Answers the tag in lower case, as ParsePage stored it.
HRESULT STDMETHODCALLTYPE ElementTagName(IHTMLElement* This, BSTR* name) {
  *name = Copy(AsElement(This)->mData->mTag);
  return S_OK;
}

IHTMLElementVtbl* ElementTable() {
  return TableOf<IHTMLElementVtbl>([](IHTMLElementVtbl& table) {
    QARNO_COUNTED(table, ElementObject, IHTMLElement, &IID_IDispatch, &IID_IHTMLElement);
    table.getAttribute = ElementGetAttribute;
    table.get_tagName = ElementTagName;
  });
}

// --- element collections --------------------------------------------------

struct CollectionObject {
  IHTMLElementCollection mCollection;
  LONG mRefs;
  Document* mOwner;
  // Pointers into the owner's element list, chosen when the collection is created. They stay valid
  // because mOwner is held and as long as that list is not changed.
  std::vector<const Element*> mItems;
};

CollectionObject* AsCollection(IHTMLElementCollection* This) { return (CollectionObject*) This; }
void Drop(CollectionObject* object) {
  ReleaseDocument(object->mOwner);
  delete object;
}
// Declared ahead because of a cycle: the table holds CollectionTags, which calls NewCollection,
// which needs the table.
IHTMLElementCollectionVtbl* CollectionTable();

// Returns a new object whose single reference belongs to the caller. A null `tag` takes every
// stored element; otherwise the tag is compared without regard to case, as mTag is already in
// lower case. Page order is kept.
IHTMLElementCollection* NewCollection(Document* owner, const std::wstring* tag) {
  CollectionObject* object = new CollectionObject;
  object->mCollection.lpVtbl = CollectionTable();
  object->mRefs = 1;
  object->mOwner = owner;
  AddRefDocument(owner);
  for (const Element& element : owner->mText.mElements)
    if (!tag || element.mTag == Lower(*tag)) object->mItems.push_back(&element);
  return &object->mCollection;
}

HRESULT STDMETHODCALLTYPE CollectionLength(IHTMLElementCollection* This, LONG* length) {
  *length = (LONG) AsCollection(This)->mItems.size();
  return S_OK;
}
// item(name, index): a number in `name` is the index.
HRESULT STDMETHODCALLTYPE CollectionItem(IHTMLElementCollection* This, VARIANT name, VARIANT, IDispatch** out) {
  *out = nullptr;
  CollectionObject* collection = AsCollection(This);
  // An index out of range, or a name that is not a VT_I4, answers S_OK with a null pointer, so a
  // caller must check the pointer and not just the result.
  if (name.vt != VT_I4 || name.lVal < 0 || (size_t) name.lVal >= collection->mItems.size()) return S_OK;
  // Each call makes a new object, so asking twice for the same index gives two different pointers
  // to the same element data.
  ElementObject* element = new ElementObject;
  element->mElement.lpVtbl = ElementTable();
  element->mRefs = 1;
  element->mOwner = collection->mOwner;
  AddRefDocument(element->mOwner);
  element->mData = collection->mItems[name.lVal];
  *out = (IDispatch*) &element->mElement;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CollectionTags(IHTMLElementCollection* This, VARIANT tag, IDispatch** out) {
  *out = nullptr;
  if (tag.vt != VT_BSTR) return E_INVALIDARG;
  // A null BSTR is a valid empty string. It becomes an empty tag name, which matches none of the
  // elements ParsePage stores, so the collection is empty.
  std::wstring name = tag.bstrVal ? tag.bstrVal : L"";
  *out = (IDispatch*) NewCollection(AsCollection(This)->mOwner, &name);
  return S_OK;
}

IHTMLElementCollectionVtbl* CollectionTable() {
  return TableOf<IHTMLElementCollectionVtbl>([](IHTMLElementCollectionVtbl& table) {
    QARNO_COUNTED(table, CollectionObject, IHTMLElementCollection, &IID_IDispatch, &IID_IHTMLElementCollection);
    table.get_length = CollectionLength;
    table.item = CollectionItem;
    table.tags = CollectionTags;
  });
}

// --- frame browsers (a frame's IWebBrowser2 from its service provider) --

struct FrameBrowserObject {
  IWebBrowser2 mBrowser;
  LONG mRefs;
  // Holds its own reference, so the document outlives the frame window that the browser came from.
  Document* mDocument;
};

FrameBrowserObject* AsFrameBrowser(IWebBrowser2* This) { return (FrameBrowserObject*) This; }
void Drop(FrameBrowserObject* object) {
  ReleaseDocument(object->mDocument);
  delete object;
}
// Besides its place in the table, this is called directly by FrameQueryService, which lets a
// caller ask there for any of the listed interfaces.
const auto FrameBrowserQuery = CountedQuery<FrameBrowserObject, IWebBrowser2, &IID_IUnknown, &IID_IDispatch,
                                            &IID_IWebBrowser, &IID_IWebBrowserApp, &IID_IWebBrowser2>;

HRESULT STDMETHODCALLTYPE FrameBrowserDocument(IWebBrowser2* This, IDispatch** out) {
  Document* document = AsFrameBrowser(This)->mDocument;
  // The caller receives a reference of its own. The frame's mForeign mark plays no part here,
  // unlike in FrameWindowDocument.
  AddRefDocument(document);
  *out = (IDispatch*) &document->mHtml;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE FrameBrowserLocation(IWebBrowser2* This, BSTR* url) {
  *url = Copy(AsFrameBrowser(This)->mDocument->mUrl);
  return S_OK;
}
// The document is parsed before a frame browser can exist, so a host that waits for loading to
// finish goes on at once.
HRESULT STDMETHODCALLTYPE FrameBrowserReadyState(IWebBrowser2*, READYSTATE* state) {
  *state = READYSTATE_COMPLETE;
  return S_OK;
}

IWebBrowser2Vtbl* FrameBrowserTable() {
  return TableOf<IWebBrowser2Vtbl>([](IWebBrowser2Vtbl& table) {
    table.QueryInterface = FrameBrowserQuery;
    table.AddRef = CountedAddRef<FrameBrowserObject, IWebBrowser2>;
    table.Release = CountedRelease<FrameBrowserObject, IWebBrowser2>;
    table.get_Document = FrameBrowserDocument;
    table.get_LocationURL = FrameBrowserLocation;
    table.get_ReadyState = FrameBrowserReadyState;
  });
}

// --- frame windows and the frames collection -----------------------------

struct FrameWindowObject {
  IHTMLWindow2 mWindow;
  // Not at the start of the object, so its pointer cannot simply be cast; AsFrameWindow subtracts
  // the member's offset instead.
  IServiceProvider mServices;
  // One count for both interfaces: a reference taken through either keeps the whole object alive.
  LONG mRefs;
  // A copy of the parent's entry. FrameItem adds a reference to its document, so the window stays
  // usable after the parent document is gone.
  Document::Frame mFrame;
};

FrameWindowObject* AsFrameWindow(IHTMLWindow2* This) { return (FrameWindowObject*) This; }
FrameWindowObject* AsFrameWindow(IServiceProvider* This) {
  return ObjectOf<FrameWindowObject>(This, offsetof(FrameWindowObject, mServices));
}

struct FramesObject {
  IHTMLFramesCollection2 mFrames;
  LONG mRefs;
  Document* mDocument;
};
FramesObject* AsFrames(IHTMLFramesCollection2* This) { return (FramesObject*) This; }
void Drop(FramesObject* object) {
  ReleaseDocument(object->mDocument);
  delete object;
}
// Declared ahead because FrameItem needs both tables, while the window's table leads back to
// FrameItem through FrameWindowItem.
IHTMLWindow2Vtbl* FrameWindowTable();
IServiceProviderVtbl* FrameServicesTable();

// Shared by the document's frames collection and by each frame window, whose item() reaches the
// frames nested in it. The index must be a VT_I4 in range; otherwise the answer is E_INVALIDARG
// with `out` left VT_EMPTY, unlike CollectionItem, which answers S_OK.
HRESULT FrameItem(Document* document, VARIANT* index, VARIANT* out) {
  VariantInit(out);
  if (!index || index->vt != VT_I4 || index->lVal < 0 || (size_t) index->lVal >= document->mFrames.size())
    return E_INVALIDARG;
  FrameWindowObject* window = new FrameWindowObject;
  window->mWindow.lpVtbl = FrameWindowTable();
  window->mServices.lpVtbl = FrameServicesTable();
  window->mRefs = 1;
  window->mFrame = document->mFrames[index->lVal];
  // Balanced by ReleaseDocument in FrameWindowRelease.
  AddRefDocument(window->mFrame.mDocument);
  out->vt = VT_DISPATCH;
  out->pdispVal = (IDispatch*) &window->mWindow;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FrameWindowQuery(IHTMLWindow2* This, REFIID iid, void** out) {
  FrameWindowObject* object = AsFrameWindow(This);
  // IUnknown gives the window interface whichever interface was asked, since FrameServicesQuery
  // forwards here; COM requires this one fixed identity. IHTMLWindow2 derives from
  // IHTMLFramesCollection2, so the same pointer serves both.
  if (SameIid(iid, IID_IUnknown) || SameIid(iid, IID_IDispatch) || SameIid(iid, IID_IHTMLFramesCollection2) ||
      SameIid(iid, IID_IHTMLWindow2))
    *out = &object->mWindow;
  else if (SameIid(iid, IID_IServiceProvider))
    *out = &object->mServices;
  else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  InterlockedIncrement(&object->mRefs);
  return S_OK;
}
ULONG STDMETHODCALLTYPE FrameWindowAddRef(IHTMLWindow2* This) {
  return InterlockedIncrement(&AsFrameWindow(This)->mRefs);
}
ULONG STDMETHODCALLTYPE FrameWindowRelease(IHTMLWindow2* This) {
  FrameWindowObject* object = AsFrameWindow(This);
  // The count is kept in a local because the object may be deleted before the return.
  LONG refs = InterlockedDecrement(&object->mRefs);
  if (refs == 0) {
    ReleaseDocument(object->mFrame.mDocument);
    delete object;
  }
  return refs;
}
// Works for a frame of another host too: mForeign is tested in FrameWindowDocument, not here or in
// FrameWindowLength.
HRESULT STDMETHODCALLTYPE FrameWindowItem(IHTMLWindow2* This, VARIANT* index, VARIANT* out) {
  return FrameItem(AsFrameWindow(This)->mFrame.mDocument, index, out);
}
HRESULT STDMETHODCALLTYPE FrameWindowLength(IHTMLWindow2* This, LONG* length) {
  *length = (LONG) AsFrameWindow(This)->mFrame.mDocument->mFrames.size();
  return S_OK;
}
HRESULT STDMETHODCALLTYPE FrameWindowDocument(IHTMLWindow2* This, IHTMLDocument2** out) {
  FrameWindowObject* object = AsFrameWindow(This);
  *out = nullptr;
  // The mark was set by AddFrame when the frame was attached. `out` is already null at this point,
  // so a refused caller gets no stale pointer.
  if (object->mFrame.mForeign) {
    Note(L"frame document refused %ls", object->mFrame.mDocument->mUrl.c_str());
    return E_ACCESSDENIED;
  }
  AddRefDocument(object->mFrame.mDocument);
  *out = &object->mFrame.mDocument->mHtml;
  return S_OK;
}

// This and the next two methods pass on to the window's versions, so both interfaces share one
// count and one set of answers.
HRESULT STDMETHODCALLTYPE FrameServicesQuery(IServiceProvider* This, REFIID iid, void** out) {
  return FrameWindowQuery(&AsFrameWindow(This)->mWindow, iid, out);
}
ULONG STDMETHODCALLTYPE FrameServicesAddRef(IServiceProvider* This) {
  return FrameWindowAddRef(&AsFrameWindow(This)->mWindow);
}
ULONG STDMETHODCALLTYPE FrameServicesRelease(IServiceProvider* This) {
  return FrameWindowRelease(&AsFrameWindow(This)->mWindow);
}
HRESULT STDMETHODCALLTYPE FrameQueryService(IServiceProvider* This, REFGUID service, REFIID iid, void** out) {
  *out = nullptr;
  // `service` has to be IID_IWebBrowserApp, while `iid` may be any interface FrameBrowserQuery
  // knows.
  if (!SameIid(service, IID_IWebBrowserApp)) return E_NOINTERFACE;
  FrameBrowserObject* browser = new FrameBrowserObject;
  browser->mBrowser.lpVtbl = FrameBrowserTable();
  browser->mRefs = 1;
  browser->mDocument = AsFrameWindow(This)->mFrame.mDocument;
  AddRefDocument(browser->mDocument);
  Note(L"frame browser served %ls", browser->mDocument->mUrl.c_str());
  HRESULT hr = FrameBrowserQuery(&browser->mBrowser, iid, out);
  // Gives up the reference from creation. If the query succeeded, the count goes 1, 2, 1 and the
  // caller holds the last one; if it failed, it goes 1, 0 and the browser is dropped along with
  // its document reference.
  CountedRelease<FrameBrowserObject>(&browser->mBrowser);
  return hr;
}

IHTMLWindow2Vtbl* FrameWindowTable() {
  return TableOf<IHTMLWindow2Vtbl>([](IHTMLWindow2Vtbl& table) {
    table.QueryInterface = FrameWindowQuery;
    table.AddRef = FrameWindowAddRef;
    table.Release = FrameWindowRelease;
    table.item = FrameWindowItem;
    table.get_length = FrameWindowLength;
    table.get_document = FrameWindowDocument;
  });
}

IServiceProviderVtbl* FrameServicesTable() {
  return TableOf<IServiceProviderVtbl>([](IServiceProviderVtbl& table) {
    table.QueryInterface = FrameServicesQuery;
    table.AddRef = FrameServicesAddRef;
    table.Release = FrameServicesRelease;
    table.QueryService = FrameQueryService;
  });
}

HRESULT STDMETHODCALLTYPE FramesItem(IHTMLFramesCollection2* This, VARIANT* index, VARIANT* out) {
  return FrameItem(AsFrames(This)->mDocument, index, out);
}
HRESULT STDMETHODCALLTYPE FramesLength(IHTMLFramesCollection2* This, LONG* length) {
  *length = (LONG) AsFrames(This)->mDocument->mFrames.size();
  return S_OK;
}

IHTMLFramesCollection2Vtbl* FramesTable() {
  return TableOf<IHTMLFramesCollection2Vtbl>([](IHTMLFramesCollection2Vtbl& table) {
    QARNO_COUNTED(table, FramesObject, IHTMLFramesCollection2, &IID_IDispatch, &IID_IHTMLFramesCollection2);
    table.item = FramesItem;
    table.get_length = FramesLength;
  });
}

// --- documents ------------------------------------------------------------

Document* AsDocument(IHTMLDocument2* This) { return (Document*) This; }

// The collection holds what ParsePage stores: param, object, embed, iframe and frame elements.
// Tags such as p or div affect the body text but do not appear here.
HRESULT STDMETHODCALLTYPE DocumentAll(IHTMLDocument2* This, IHTMLElementCollection** out) {
  *out = NewCollection(AsDocument(This), nullptr);
  return S_OK;
}
// Makes a new collection on each call. It reads the document's mFrames live, so a frame added
// later is seen through a collection handed out earlier.
HRESULT STDMETHODCALLTYPE DocumentFrames(IHTMLDocument2* This, IHTMLFramesCollection2** out) {
  FramesObject* frames = new FramesObject;
  frames->mFrames.lpVtbl = FramesTable();
  frames->mRefs = 1;
  frames->mDocument = AsDocument(This);
  AddRefDocument(frames->mDocument);
  *out = &frames->mFrames;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE DocumentTitle(IHTMLDocument2* This, BSTR* title) {
  *title = Copy(AsDocument(This)->mText.mTitle);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE DocumentUrl(IHTMLDocument2* This, BSTR* url) {
  *url = Copy(AsDocument(This)->mUrl);
  return S_OK;
}

IHTMLDocument2Vtbl* DocumentTable() {
  return TableOf<IHTMLDocument2Vtbl>([](IHTMLDocument2Vtbl& table) {
    QARNO_COUNTED(table, Document, IHTMLDocument2, &IID_IDispatch, &IID_IHTMLDocument, &IID_IHTMLDocument2);
    table.get_all = DocumentAll;
    table.get_frames = DocumentFrames;
    table.get_title = DocumentTitle;
    table.get_URL = DocumentUrl;
  });
}

}  // namespace

// The caller owns the one reference and gives it back with ReleaseDocument. The frame list starts
// empty and is filled through AddFrame.
Document* NewDocument(const std::wstring& url, PageText text) {
  Document* document = new Document;
  document->mHtml.lpVtbl = DocumentTable();
  document->mRefs = 1;
  document->mUrl = url;
  // From here on mText.mElements must not change: collections and elements handed out keep raw
  // pointers into it.
  document->mText = std::move(text);
  return document;
}

void AddFrame(Document* parent, Document* child) {
  parent->mFrames.push_back({child, HostOf(child->mUrl) != HostOf(parent->mUrl)});
}

void Drop(Document* document) {
  // Gives back the references AddFrame took over. A child that a frame window or browser still
  // holds lives on without its parent.
  for (auto& frame : document->mFrames) ReleaseDocument(frame.mDocument);
  delete document;
}

void ReleaseDocument(Document* document) { CountedRelease<Document>(&document->mHtml); }

}  // namespace PageEngine
}  // namespace QarnoTest
