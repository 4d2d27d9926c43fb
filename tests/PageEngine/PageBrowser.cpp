// The stand-in page engine's control: IOleObject, IOleInPlaceObject,
// IOleInPlaceActiveObject, IWebBrowser2 and the DWebBrowserEvents2
// connection point on one object, its page view window, the class factory
// and the journal.
//
// Navigation runs as a browser's does, asynchronously: Navigate2 posts to
// the view, which then fetches and reads the page and fires, per document,
// BeforeNavigate2, NavigateComplete2, 290 (scripts start), the scripts'
// calls, then every frame the same way, then DocumentComplete; the top
// document's ready state is complete only for its own DocumentComplete.
// A handler may close the control from inside an event: the object keeps
// a reference while it loads and stops as soon as it is closed.
#include <docobj.h>
#include <exdispid.h>
#include <mshtmdid.h>
#include <mshtmhst.h>
#include <stdarg.h>
#include <stdio.h>

#include <array>
#include <utility>

#include "Common/Buffer.h"
#include "Common/StringEncoding.h"
#include "Common/StringFormatter.h"
#include "PageEngine/PageEngine.h"
#include "PageEngine/PageEngineParts.h"
#include "Platform/WebSession.h"

namespace QarnoTest {
namespace PageEngine {

// RegisterClasses registers this name and the next under the module that EngineModule answers, and
// windows must be created with that same module, or CreateWindowExW does not find the class.
const wchar_t* const _VIEW_CLASS = L"Qarno Page View";
const wchar_t* const _ALERT_CLASS = L"Qarno Page Alert";

namespace {

// One journal for the whole process: every control, document and factory call here appends to it,
// in the order things happened. It has no lock.
std::vector<std::wstring> sJournal;

// --- slot traps -----------------------------------------------------------

void TrapHit(size_t slot) {
  // The slot number is the position in the interface's table, counted from 0 at QueryInterface, so
  // slot 3 is the first method after the three of IUnknown.
  fprintf(stderr, "stand-in page engine: slot %u of an interface is not offered\n", (unsigned) slot);
  // ExitProcess comes next and does not return here, so the message is flushed first.
  fflush(stderr);
  ExitProcess(70);
}
// One function per slot number, so the address stored in a table tells which method was called. It
// takes no arguments whatever the real method's signature is; that does not matter, since TrapHit
// ends the process and the call never returns to its caller.
template <size_t N>
void STDMETHODCALLTYPE Trap() {
  TrapHit(N);
}
// Expands the index sequence into the addresses of Trap<0>, Trap<1> and so on, so that element i
// of the array reports slot i.
template <size_t... I>
std::array<void*, sizeof...(I)> MakeTraps(std::index_sequence<I...>) {
  return {{(void*) &Trap<I>...}};
}
const std::array<void*, 256> sTraps = MakeTraps(std::make_index_sequence<256>());

}  // namespace

// Formats one line and appends it to the journal. The texts are what tests search for, so a
// changed format string also changes what JournalLines finds.
void Note(const wchar_t* format, ...) {
  wchar_t line[1024];
  va_list arguments;
  va_start(arguments, format);
  Qarno::StringFormatter::FormatStringV(line, 1024, format, arguments);
  va_end(arguments);
  sJournal.push_back(line);
}

// Answers the live vector, not a copy: a later Note or ClearJournal invalidates iterators and
// references into it. JournalLines copies its lines.
const std::vector<std::wstring>& Journal() { return sJournal; }
void ClearJournal() { sJournal.clear(); }
std::vector<std::wstring> JournalLines(const std::wstring& prefix) {
  std::vector<std::wstring> lines;
  // A plain prefix comparison, so the choice of prefix matters: "event 25" finds events 250, 252
  // and 259 alike, while "event 259 " finds DocumentComplete alone. A line shorter than the prefix
  // does not match, and an empty prefix matches every line.
  for (const auto& line : sJournal)
    if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
  return lines;
}

// Fills a whole interface table before the offered methods are written over it. A slot past the
// last trap gets the last one, so slot 300 would be reported as 255.
void FillTraps(void** slots, size_t count) {
  for (size_t i = 0; i < count; ++i) slots[i] = sTraps[i < sTraps.size() ? i : sTraps.size() - 1];
}

namespace {

// Posted by PostNavigate to the view. wParam carries the generation of the request; the address
// itself waits in mPending.
const UINT WM_PAGE_NAVIGATE = WM_APP + 1;
// Command groups a browser passes to its site (not in the import libraries).
const GUID sDocHostCommands = {0xF38BC242, 0xB950, 0x11D1, {0x89, 0x18, 0x00, 0xC0, 0x4F, 0xC2, 0xC8, 0x36}};
// Passed with TranslateAccelerator, whereas the group above goes with the Exec calls for script
// errors and alerts.
const GUID sMshtmlCommands = {0xDE4BA900, 0x59CA, 0x11CF, {0x95, 0x92, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// The top document has depth 0 and frames are loaded while the parent's depth is below this, so
// the deepest loaded frame has depth 8. This ends the recursion of a page that frames itself.
const int _MAX_FRAME_DEPTH = 8;

// The control's whole state. The six interface members are what callers hold pointers to; the From
// functions below get from any of them back to the Browser, and all six count references in the
// one mRefs.
struct Browser {
  // Must stay the first member: FromOle casts the pointer directly, without subtracting an offset.
  IOleObject mOle;
  IOleInPlaceObject mInPlace;
  IOleInPlaceActiveObject mActive;
  IWebBrowser2 mWeb;
  IConnectionPointContainer mPoints;
  IConnectionPoint mPoint;
  // Starts at 1 for the creator; FactoryCreate gives that reference up once the caller has its
  // own.
  LONG mRefs = 1;
  // Holds a reference, from SetClientSite until another site replaces it or the control is closed.
  IOleClientSite* mSite = nullptr;
  // Created by the first successful DoVerb and destroyed by CloseBrowser. Navigation needs it,
  // because the request is posted to this window.
  HWND mView = nullptr;
  HWND mAlert = nullptr;
  // The place within the parent window. It is kept even while there is no view, so a size put
  // before activation is used when the view is created, unless DoVerb brings its own rectangle.
  RECT mRect = {};
  // The top document now shown, with a reference of its own. It is replaced only once the next
  // page has been fetched, so a failed navigation leaves the old page in place.
  Document* mDocument = nullptr;
  // Address of the document in mDocument, not of a navigation still under way; Refresh loads this
  // one again.
  std::wstring mLocation;
  // Address of the latest posted navigation. A later request overwrites it, and mGeneration keeps
  // the earlier message from loading it a second time.
  std::wstring mPending;
  // Top addresses in the order visited, the current one last. Frames are not entered.
  std::vector<std::wstring> mHistory;
  READYSTATE mReadyState = READYSTATE_UNINITIALIZED;
  // Cookie and event interface of each connected sink. Each entry owns one reference, released by
  // Unadvise or CloseBrowser.
  std::vector<std::pair<DWORD, IDispatch*>> mSinks;
  DWORD mNextCookie = 1;
  // Number of the latest request. A posted navigation runs only if it still carries this number,
  // so raising it cancels whatever is in the queue.
  UINT mGeneration = 0;
  // Set once and not reset: a closed control refuses to be activated or navigated again.
  bool mClosed = false;
  // The site's last answer to the ambient download control question; it decides whether an object
  // on the page is noted as run or blocked.
  bool mRunActiveX = true;
};

Browser* FromOle(IOleObject* This) { return (Browser*) This; }
// The member's offset is subtracted from the interface pointer to find the Browser around it. The
// other From functions work alike, each with its own member.
Browser* FromInPlace(IOleInPlaceObject* This) { return ObjectOf<Browser>(This, offsetof(Browser, mInPlace)); }
Browser* FromActive(IOleInPlaceActiveObject* This) { return ObjectOf<Browser>(This, offsetof(Browser, mActive)); }
Browser* FromWeb(IWebBrowser2* This) { return ObjectOf<Browser>(This, offsetof(Browser, mWeb)); }
Browser* FromPoints(IConnectionPointContainer* This) { return ObjectOf<Browser>(This, offsetof(Browser, mPoints)); }
Browser* FromPoint(IConnectionPoint* This) { return ObjectOf<Browser>(This, offsetof(Browser, mPoint)); }

void AddRefBrowser(Browser* browser) { InterlockedIncrement(&browser->mRefs); }
void CloseBrowser(Browser* browser);
// Drops a reference held by the engine itself. The last one closes before deleting, so window,
// sinks, site and document are let go even if the host did not call Close.
void ReleaseBrowser(Browser* browser) {
  if (InterlockedDecrement(&browser->mRefs) == 0) {
    CloseBrowser(browser);
    delete browser;
  }
}

// An interface of the site, or null.
template <class T>
T* SiteInterface(Browser* browser, REFIID iid) {
  T* out = nullptr;
  // The result carries a reference that the caller has to release. Without a site the answer is
  // null, which callers treat like a site that does not offer the interface.
  if (!browser->mSite || FAILED(browser->mSite->lpVtbl->QueryInterface(browser->mSite, iid, (void**) &out)))
    return nullptr;
  return out;
}

// The one QueryInterface behind all the interfaces except the connection point. IUnknown is
// answered with mOle whichever interface was asked, as COM requires for comparing identities.
HRESULT BrowserQuery(Browser* browser, REFIID iid, void** out) {
  if (SameIid(iid, IID_IUnknown) || SameIid(iid, IID_IOleObject))
    *out = &browser->mOle;
  else if (SameIid(iid, IID_IOleWindow) || SameIid(iid, IID_IOleInPlaceObject))
    *out = &browser->mInPlace;
  else if (SameIid(iid, IID_IOleInPlaceActiveObject))
    *out = &browser->mActive;
  else if (SameIid(iid, IID_IDispatch) || SameIid(iid, IID_IWebBrowser) || SameIid(iid, IID_IWebBrowserApp) ||
           SameIid(iid, IID_IWebBrowser2))
    *out = &browser->mWeb;
  else if (SameIid(iid, IID_IConnectionPointContainer))
    *out = &browser->mPoints;
  else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRefBrowser(browser);
  return S_OK;
}

// --- events ---------------------------------------------------------------

void Fire(Browser* browser, DISPID id, const std::wstring& url) {
  // Noted before the sinks are called, so lines written by a handler follow the line of their
  // event. The event is noted even when no sink is connected.
  Note(L"event %d %ls", (int) id, url.c_str());
  // The loop runs over a copy, each entry with an extra reference: a handler may call Unadvise or
  // close the control, which changes mSinks and releases the sinks while they are still being
  // called.
  auto sinks = browser->mSinks;
  for (auto& sink : sinks) sink.second->lpVtbl->AddRef(sink.second);
  for (auto& sink : sinks) {
    // Events are sent without arguments; a sink learns only the event's id, and the address goes
    // to the journal alone. Its answer is ignored.
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    sink.second->lpVtbl->Invoke(sink.second, id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr,
                                nullptr, nullptr);
  }
  for (auto& sink : sinks) sink.second->lpVtbl->Release(sink.second);
}

// --- the site's answers ---------------------------------------------------

void AskHostInfo(Browser* browser) {
  if (IDocHostUIHandler* ui = SiteInterface<IDocHostUIHandler>(browser, IID_IDocHostUIHandler)) {
    DOCHOSTUIINFO info = {};
    info.cbSize = sizeof(info);
    HRESULT hr = ui->lpVtbl->GetHostInfo(ui, &info);
    ui->lpVtbl->Release(ui);
    Note(L"hostinfo 0x%lx flags 0x%lx", (unsigned long) hr, (unsigned long) info.dwFlags);
    // Only the vertical scroll bar follows the host's answer: it is hidden when
    // DOCHOSTUIFLAG_SCROLL_NO is set and shown otherwise, also when the call failed and left the
    // flags at 0.
    if (browser->mView) ShowScrollBar(browser->mView, SB_VERT, (info.dwFlags & DOCHOSTUIFLAG_SCROLL_NO) == 0);
  }
  if (IDispatch* ambient = SiteInterface<IDispatch>(browser, IID_IDispatch)) {
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = ambient->lpVtbl->Invoke(ambient, DISPID_AMBIENT_DLCONTROL, IID_NULL, LOCALE_USER_DEFAULT,
                                         DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
    ambient->lpVtbl->Release(ambient);
    Note(L"dlcontrol 0x%lx value 0x%lx", (unsigned long) hr, (unsigned long) (value.vt == VT_I4 ? value.lVal : 0));
    // ActiveX is held back only by a VT_I4 answer with this bit set. An answer of another type, or
    // none, allows it.
    browser->mRunActiveX = !(value.vt == VT_I4 && (value.lVal & DLCTL_NO_RUNACTIVEXCTLS));
  }
}

HINSTANCE EngineModule();
void RegisterClasses();

// Shows a message as a window whose title is the text. It is not modal, so loading goes on behind
// it. A browser has one at a time: a new message replaces the previous window.
void OpenAlert(Browser* browser, const std::wstring& text) {
  RegisterClasses();
  if (browser->mAlert) DestroyWindow(browser->mAlert);
  browser->mAlert = CreateWindowExW(0, _ALERT_CLASS, text.c_str(), WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100,
                                    240, 80, nullptr, nullptr, EngineModule(), nullptr);
}

// Script errors go to the site's command target; answers whether the
// page's scripts go on.
bool ScriptError(Browser* browser, const std::wstring& message) {
  IOleCommandTarget* target = SiteInterface<IOleCommandTarget>(browser, IID_IOleCommandTarget);
  // The answer that stands when the site has no command target; it counts as not handled, so the
  // dialog opens.
  HRESULT hr = OLECMDERR_E_NOTSUPPORTED;
  VARIANT in, out;
  VariantInit(&in);
  VariantInit(&out);
  if (target) {
    // The error text is not handed over: the input variant is empty, and the message reaches only
    // the journal and the dialog.
    hr = target->lpVtbl->Exec(target, &sDocHostCommands, OLECMDID_SHOWSCRIPTERROR, 0, &in, &out);
    target->lpVtbl->Release(target);
  }
  // S_OK alone is not enough. The site must also put VARIANT_TRUE in the output; S_OK with an
  // empty output still opens the dialog and ends the document's scripts.
  bool goOn = hr == S_OK && out.vt == VT_BOOL && out.boolVal == VARIANT_TRUE;
  Note(L"scripterror 0x%lx %ls: %ls", (unsigned long) hr, goOn ? L"kept running" : L"dialog", message.c_str());
  if (!goOn) OpenAlert(browser, L"Script error: " + message);
  return goOn;
}

// Offers the text to the site first and opens a window only if the site does not take it. Unlike
// ScriptError, S_OK by itself suppresses the message, and the scripts go on either way.
void Alert(Browser* browser, const std::wstring& text) {
  IOleCommandTarget* target = SiteInterface<IOleCommandTarget>(browser, IID_IOleCommandTarget);
  HRESULT hr = OLECMDERR_E_NOTSUPPORTED;
  VARIANT in, out;
  in.vt = VT_BSTR;
  in.bstrVal = SysAllocString(text.c_str());
  VariantInit(&out);
  if (target) {
    hr = target->lpVtbl->Exec(target, &sDocHostCommands, OLECMDID_SHOWMESSAGE, 0, &in, &out);
    target->lpVtbl->Release(target);
  }
  // Frees the BSTR made above; the site is only lent it for the duration of Exec.
  VariantClear(&in);
  VariantClear(&out);
  Note(L"alert 0x%lx %ls: %ls", (unsigned long) hr, hr == S_OK ? L"suppressed" : L"shown", text.c_str());
  if (hr != S_OK) OpenAlert(browser, text);
}

// Text of a call's result for the journal. A boolean is written as stored, so VARIANT_TRUE reads
// "bool -1" and VARIANT_FALSE "bool 0". A type not listed shows only its number.
std::wstring Describe(const VARIANT& value) {
  wchar_t text[64];
  switch (value.vt) {
    case VT_EMPTY: return L"empty";
    case VT_BOOL: swprintf(text, 64, L"bool %d", (int) value.boolVal); return text;
    case VT_I4: swprintf(text, 64, L"int %ld", (long) value.lVal); return text;
    case VT_BSTR: return std::wstring(L"string ") + (value.bstrVal ? value.bstrVal : L"");
    default: swprintf(text, 64, L"vt %d", (int) value.vt); return text;
  }
}

// Literal arguments: "text", 'text', true, false and numbers.
bool ParseArguments(const std::wstring& text, std::vector<VARIANT>& out) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
    if (i >= text.size()) break;
    VARIANT value;
    VariantInit(&value);
    if (text[i] == L'"' || text[i] == L'\'') {
      wchar_t quote = text[i++];
      // The string ends at the next quote of the kind that opened it, so the other kind and commas
      // may stand inside. There are no escapes.
      size_t end = text.find(quote, i);
      if (end == std::wstring::npos) return false;
      value.vt = VT_BSTR;
      value.bstrVal = SysAllocStringLen(text.data() + i, (UINT) (end - i));
      i = end + 1;
    } else {
      size_t end = text.find(L',', i);
      if (end == std::wstring::npos) end = text.size();
      std::wstring word = text.substr(i, end - i);
      while (!word.empty() && (word.back() == L' ' || word.back() == L'\t')) word.pop_back();
      wchar_t* stop = nullptr;
      if (word == L"true" || word == L"false") {
        value.vt = VT_BOOL;
        value.boolVal = word == L"true" ? VARIANT_TRUE : VARIANT_FALSE;
      } else if (!word.empty() && (value.lVal = wcstol(word.c_str(), &stop, 10), *stop == 0)) {
        value.vt = VT_I4;
      } else if (!word.empty() && (value.dblVal = wcstod(word.c_str(), &stop), *stop == 0)) {
        value.vt = VT_R8;
      } else {
        return false;
      }
      i = end;
    }
    out.push_back(value);
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
    if (i < text.size()) {
      // After an argument only a comma may follow, so text left behind a closing quote makes the
      // whole list invalid.
      if (text[i] != L',') return false;
      ++i;
    }
  }
  return true;
}

// window.external.<name>(arguments) or window.external.<name>.
bool CallExternal(Browser* browser, const std::wstring& statement) {
  std::wstring rest = statement.substr(wcslen(L"window.external."));
  // An opening parenthesis makes it a method call; without one the statement reads a property of
  // that name.
  size_t open = rest.find(L'(');
  bool method = open != std::wstring::npos;
  std::wstring name = method ? rest.substr(0, open) : rest;
  std::vector<VARIANT> arguments;
  // Cuts out what lies between the parentheses. For Foo(1, "x") open is 3 and the length 11, so
  // substr(4, 6) gives 1, "x" to parse. A call that does not end in a parenthesis is a syntax
  // error.
  if (method && (rest.back() != L')' || !ParseArguments(rest.substr(open + 1, rest.size() - open - 2), arguments)))
    return ScriptError(browser, L"Syntax error: " + statement);
  IDispatch* external = nullptr;
  if (IDocHostUIHandler* ui = SiteInterface<IDocHostUIHandler>(browser, IID_IDocHostUIHandler)) {
    // The host's object is asked for anew for each statement, so a host may answer differently
    // from one call to the next.
    ui->lpVtbl->GetExternal(ui, &external);
    ui->lpVtbl->Release(ui);
  }
  bool goOn = true;
  if (!external) {
    goOn = ScriptError(browser, L"'window.external' is null or not an object");
  } else {
    BSTR names[1] = {SysAllocString(name.c_str())};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = external->lpVtbl->GetIDsOfNames(external, IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    SysFreeString(names[0]);
    // An unknown name is reported without calling Invoke, as a script engine does for a member the
    // object lacks.
    if (FAILED(hr)) {
      Note(L"external %ls names 0x%lx", name.c_str(), (unsigned long) hr);
      goOn = ScriptError(browser, L"Object doesn't support this property or method: " + name);
    } else {
      // Arguments go last first.
      std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
      // The reversed list copies the variants bit by bit and shares their strings. Only the
      // originals in arguments are cleared, at the end, so no string is freed twice.
      DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr, (UINT) reversed.size(), 0};
      VARIANT result;
      VariantInit(&result);
      EXCEPINFO exception = {};
      UINT badArgument = 0;
      hr = external->lpVtbl->Invoke(external, id, IID_NULL, LOCALE_USER_DEFAULT,
                                    method ? DISPATCH_METHOD : DISPATCH_PROPERTYGET, &params, &result, &exception,
                                    &badArgument);
      Note(L"external %ls id %ld -> 0x%lx %ls", name.c_str(), (long) id, (unsigned long) hr,
           Describe(result).c_str());
      VariantClear(&result);
      if (FAILED(hr)) goOn = ScriptError(browser, L"Call failed: " + name);
    }
    external->lpVtbl->Release(external);
  }
  for (auto& argument : arguments) VariantClear(&argument);
  return goOn;
}

// Runs the statements of one document in order. It stops when one fails and the site does not let
// scripts go on, or when a call closed the control. Other documents' scripts are not affected by
// such an error.
void RunScripts(Browser* browser, Document* document) {
  for (const std::wstring& statement : document->mText.mScripts) {
    if (browser->mClosed) return;
    bool goOn;
    // The prefix is 16 characters long. Statements are matched from their first character and in
    // this exact case.
    if (statement.compare(0, 16, L"window.external.") == 0) {
      goOn = CallExternal(browser, statement);
    } else if (statement.compare(0, 6, L"alert(") == 0 && statement.back() == L')') {
      std::vector<VARIANT> arguments;
      // Drops the 6 characters of "alert(" and the closing parenthesis, 7 in all: alert("hi") has
      // 11 characters and leaves the 4 of "hi" with its quotes. Exactly one string argument is
      // accepted.
      if (ParseArguments(statement.substr(6, statement.size() - 7), arguments) && arguments.size() == 1 &&
          arguments[0].vt == VT_BSTR) {
        Alert(browser, arguments[0].bstrVal);
        goOn = true;
      } else {
        goOn = ScriptError(browser, L"Syntax error: " + statement);
      }
      for (auto& argument : arguments) VariantClear(&argument);
    } else {
      goOn = ScriptError(browser, L"Syntax error: " + statement);
    }
    if (!goOn) return;
  }
}

// --- loading --------------------------------------------------------------

bool Fetch(const std::wstring& url, std::wstring& text) {
  Qarno::Buffer body;
  float progress = 0.0f;
  Qarno::WebSession::Download(url.c_str(), &body, 5000, 0, Qarno::WebSession::_RANGE_TO_END, nullptr, L"",
                              &progress);
  // Success is read from the progress value: anything but exactly 1 counts as a failed download.
  if (progress != 1.0f) return false;
  // One UTF-16 unit per byte is enough, since no UTF-8 sequence yields more units than it has
  // bytes. The extra element is for the terminating null, at which the assign below stops.
  std::vector<wchar_t> wide(body.GetSize() + 1);
  Qarno::StringEncoding::UTF8ToUTF16(wide.data(), (Qarno::_dword) wide.size(), (const char*) body.GetBuffer(),
                                     (int) body.GetSize());
  text.assign(wide.data());
  return true;
}

// One document and its frames; null after an error or a close. A refresh
// fires neither BeforeNavigate2 nor NavigateComplete2 for the top document.
Document* LoadDocument(Browser* browser, const std::wstring& url, int depth, bool refresh) {
  bool top = depth == 0;
  // A frame is loaded with refresh false, so frames fire both events even while the top document
  // is being refreshed.
  if (!(top && refresh)) Fire(browser, DISPID_BEFORENAVIGATE2, url);
  if (browser->mClosed) return nullptr;
  std::wstring html;
  // Nothing of the browser has been replaced yet, so after a failed top navigation mDocument,
  // mLocation and the history are as before.
  if (!Fetch(url, html)) {
    Fire(browser, DISPID_NAVIGATEERROR, url);
    return nullptr;
  }
  Document* document = NewDocument(url, ParsePage(html));
  if (top) {
    if (browser->mDocument) ReleaseDocument(browser->mDocument);
    browser->mDocument = document;
    // Two references from here on: one for mDocument, one for this function. A handler that closes
    // the control releases the first, and the local pointer stays usable until the second is
    // released or returned.
    AddRefDocument(document);
    browser->mLocation = url;
    // An address equal to the last entry is not added again. Backspace relies on this: it removes
    // the current entry and navigates to the one before, which must not be entered twice.
    if (!refresh && (browser->mHistory.empty() || browser->mHistory.back() != url)) browser->mHistory.push_back(url);
    browser->mReadyState = READYSTATE_INTERACTIVE;
    AskHostInfo(browser);
    if (document->mText.mHasObject) Note(L"activex %ls", browser->mRunActiveX ? L"run" : L"blocked");
    if (browser->mView) InvalidateRect(browser->mView, nullptr, TRUE);
  }
  if (!(top && refresh)) Fire(browser, DISPID_NAVIGATECOMPLETE2, url);
  // Every event and script may have closed the control, so mClosed is checked anew before each
  // further step.
  if (!browser->mClosed) Fire(browser, 290, url);
  if (!browser->mClosed) RunScripts(browser, document);
  for (const std::wstring& source : document->mText.mFrames) {
    if (browser->mClosed) break;
    // A frame's source is resolved against its parent's address, not against the top document's.
    std::wstring frameUrl = ResolveUrl(url, source);
    Document* frame = depth < _MAX_FRAME_DEPTH ? LoadDocument(browser, frameUrl, depth + 1, false) : nullptr;
    // A frame that failed to load, or lies too deep, is entered as an empty document with its
    // address, so each frame keeps its position in the parent's list.
    AddFrame(document, frame ? frame : NewDocument(frameUrl, PageText()));
  }
  // A control closed on the way fires no DocumentComplete, for this document or for those around
  // it, since each level makes this check.
  if (browser->mClosed) {
    ReleaseDocument(document);
    return nullptr;
  }
  // Set before the event, so a handler of the top document's DocumentComplete already reads
  // COMPLETE. During the frames' events the state is still INTERACTIVE.
  if (top) browser->mReadyState = READYSTATE_COMPLETE;
  Fire(browser, DISPID_DOCUMENTCOMPLETE, url);
  if (top && browser->mView) InvalidateRect(browser->mView, nullptr, TRUE);
  return document;
}

void LoadTop(Browser* browser, const std::wstring& url, bool refresh) {
  // A handler may release the host's last reference in the middle of an event; without this one
  // the Browser would be deleted under the running load.
  AddRefBrowser(browser);
  browser->mReadyState = READYSTATE_LOADING;
  if (Document* document = LoadDocument(browser, url, 0, refresh)) ReleaseDocument(document);
  ReleaseBrowser(browser);
}

// The state turns to LOADING at once, so the control is busy as soon as Navigate2 returns and not
// only when the message arrives.
void PostNavigate(Browser* browser, const std::wstring& url) {
  browser->mPending = url;
  browser->mReadyState = READYSTATE_LOADING;
  // After two requests in a row messages 1 and 2 are queued while mGeneration is 2; ViewProc drops
  // the first and loads once, with the latest address.
  PostMessageW(browser->mView, WM_PAGE_NAVIGATE, ++browser->mGeneration, 0);
}

// --- the page view --------------------------------------------------------

void PaintDocument(HDC dc, Document* document, RECT& area, HFONT titleFont, HFONT textFont) {
  SelectObject(dc, titleFont);
  DrawTextW(dc, document->mText.mTitle.c_str(), -1, &area, DT_WORDBREAK | DT_NOPREFIX);
  RECT measure = area;
  // DrawTextW with DT_CALCRECT draws nothing but sets the rectangle's bottom to the height of the
  // wrapped text, which tells where the next piece begins.
  DrawTextW(dc, document->mText.mTitle.c_str(), -1, &measure, DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
  area.top = measure.bottom + 6;
  SelectObject(dc, textFont);
  measure = area;
  DrawTextW(dc, document->mText.mBody.c_str(), -1, &area, DT_WORDBREAK | DT_NOPREFIX);
  DrawTextW(dc, document->mText.mBody.c_str(), -1, &measure, DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
  area.top = measure.bottom + 8;
  for (const auto& frame : document->mFrames) {
    // Each frame gets a box 60 high, and the next starts 66 lower. The nested call moves only its
    // own rectangle inner, so a long frame does not shift the boxes after it.
    RECT box = {area.left, area.top, area.right, area.top + 60};
    FrameRect(dc, &box, (HBRUSH) GetStockObject(GRAY_BRUSH));
    RECT inner = {box.left + 6, box.top + 4, box.right - 6, box.bottom};
    PaintDocument(dc, frame.mDocument, inner, titleFont, textFont);
    area.top = box.bottom + 6;
  }
}

LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Browser* browser = (Browser*) GetWindowLongPtrW(window, GWLP_USERDATA);
  // No browser is attached while CreateWindowExW still runs or once CloseBrowser has begun to
  // destroy the window; such messages get the default treatment.
  if (!browser) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT client;
      GetClientRect(window, &client);
      // The window class has no background brush, so the page is cleared here.
      FillRect(dc, &client, (HBRUSH) GetStockObject(WHITE_BRUSH));
      if (browser->mDocument) {
        HFONT title = CreateFontW(-22, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
        HFONT text = CreateFontW(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
        HGDIOBJ old = SelectObject(dc, text);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0x20, 0x20, 0x60));
        RECT area = {client.left + 10, client.top + 8, client.right - 10, client.bottom};
        PaintDocument(dc, browser->mDocument, area, title, text);
        // The original font goes back into the device context first, because a font must not be
        // deleted while it is selected.
        SelectObject(dc, old);
        DeleteObject(title);
        DeleteObject(text);
      }
      EndPaint(window, &paint);
      return 0;
    }
    case WM_PAGE_NAVIGATE:
      // A stale number means that a newer navigation, Stop or a close has come since the message
      // was posted.
      if ((UINT) wParam == browser->mGeneration && !browser->mClosed) LoadTop(browser, browser->mPending, false);
      return 0;
    case WM_CONTEXTMENU:
    // Both messages end here. A right button release is not passed to DefWindowProcW, which would
    // turn it into a WM_CONTEXTMENU and ask the site twice for one click.
    case WM_RBUTTONUP: {
      IDocHostUIHandler* ui = SiteInterface<IDocHostUIHandler>(browser, IID_IDocHostUIHandler);
      if (!ui) return 0;
      // The casts to short keep the sign: a low word of 0xFFF6 is -10, not 65526.
      POINT point = {(short) LOWORD(lParam), (short) HIWORD(lParam)};
      HRESULT hr = ui->lpVtbl->ShowContextMenu(ui, CONTEXT_MENU_DEFAULT, &point, (IUnknown*) &browser->mOle, nullptr);
      ui->lpVtbl->Release(ui);
      // The browser's own menu is not opened (it would hold the thread in
      // a modal loop); the journal says whether it would have been.
      Note(L"contextmenu 0x%lx %ls", (unsigned long) hr, hr == S_OK ? L"suppressed" : L"shown");
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// The module that holds the engine: the test program, or the engine's DLL
// beside a copy linked into the program. Its classes are its own.
HINSTANCE EngineModule() {
  HMODULE module = nullptr;
  // The module is found by an address inside this code, which is right both in a program and in a
  // DLL. The reference count is left alone, so there is nothing to free.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     (LPCWSTR) &ViewProc, &module);
  return module;
}

void RegisterClasses() {
  // One registration per copy of the engine, on first need; the callers can ask every time.
  static bool sDone = false;
  if (sDone) return;
  WNDCLASSW view = {};
  view.style = CS_HREDRAW | CS_VREDRAW;
  view.lpfnWndProc = ViewProc;
  view.hInstance = EngineModule();
  view.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  view.lpszClassName = _VIEW_CLASS;
  RegisterClassW(&view);
  // Starts from the view's settings. The alert class differs in having no procedure of its own and
  // a white background that the system paints.
  WNDCLASSW alert = view;
  alert.lpfnWndProc = DefWindowProcW;
  alert.hbrBackground = (HBRUSH) GetStockObject(WHITE_BRUSH);
  alert.lpszClassName = _ALERT_CLASS;
  RegisterClassW(&alert);
  sDone = true;
}

// Lets go of everything outside the object but does not delete it; that happens at the last
// release. Further calls do nothing.
void CloseBrowser(Browser* browser) {
  if (browser->mClosed) return;
  // Set before the site is told, so a site that calls Close again from its deactivation callbacks
  // returns at once, and a load under way stops at its next check.
  browser->mClosed = true;
  ++browser->mGeneration;
  // Has to come while mSite is still held, since SiteInterface asks it; the site itself is
  // released further down.
  if (IOleInPlaceSite* site = SiteInterface<IOleInPlaceSite>(browser, IID_IOleInPlaceSite)) {
    site->lpVtbl->OnUIDeactivate(site, FALSE);
    site->lpVtbl->OnInPlaceDeactivate(site);
    site->lpVtbl->Release(site);
  }
  if (browser->mView) {
    // Detached before DestroyWindow, whose messages would otherwise reach ViewProc with a browser
    // that is being taken apart.
    SetWindowLongPtrW(browser->mView, GWLP_USERDATA, 0);
    DestroyWindow(browser->mView);
    browser->mView = nullptr;
  }
  if (browser->mAlert) {
    DestroyWindow(browser->mAlert);
    browser->mAlert = nullptr;
  }
  for (auto& sink : browser->mSinks) sink.second->lpVtbl->Release(sink.second);
  browser->mSinks.clear();
  if (browser->mSite) {
    browser->mSite->lpVtbl->Release(browser->mSite);
    browser->mSite = nullptr;
  }
  if (browser->mDocument) {
    ReleaseDocument(browser->mDocument);
    browser->mDocument = nullptr;
  }
  Note(L"closed");
}

// --- IOleObject -----------------------------------------------------------

HRESULT STDMETHODCALLTYPE OleQuery(IOleObject* This, REFIID iid, void** out) { return BrowserQuery(FromOle(This), iid, out); }
ULONG STDMETHODCALLTYPE OleAddRef(IOleObject* This) { return InterlockedIncrement(&FromOle(This)->mRefs); }
ULONG STDMETHODCALLTYPE OleRelease(IOleObject* This) {
  Browser* browser = FromOle(This);
  LONG refs = InterlockedDecrement(&browser->mRefs);
  // The last release closes the control if the host has not done so, then deletes it. Releases
  // through any of the other interfaces arrive here too.
  if (refs == 0) {
    CloseBrowser(browser);
    delete browser;
  }
  return refs;
}
HRESULT STDMETHODCALLTYPE OleSetClientSite(IOleObject* This, IOleClientSite* site) {
  Browser* browser = FromOle(This);
  // The new site is referenced before the old one is released, so setting the same site again
  // cannot drop its last reference in between.
  if (site) site->lpVtbl->AddRef(site);
  if (browser->mSite) browser->mSite->lpVtbl->Release(browser->mSite);
  browser->mSite = site;
  Note(L"site %ls", site ? L"set" : L"cleared");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE OleGetClientSite(IOleObject* This, IOleClientSite** site) {
  Browser* browser = FromOle(This);
  *site = browser->mSite;
  if (*site) (*site)->lpVtbl->AddRef(*site);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE OleSetHostNames(IOleObject*, LPCOLESTR application, LPCOLESTR) {
  Note(L"hostnames %ls", application ? application : L"");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE OleClose(IOleObject* This, DWORD save) {
  // The save option is only noted; there is nothing to save.
  Note(L"close %lu", (unsigned long) save);
  CloseBrowser(FromOle(This));
  return S_OK;
}
// Activates the control in the site's window, in the order a host expects: permission,
// OnInPlaceActivate, window and context, the view, OnUIActivate, then the active object for the
// frame. The three accepted verbs do the same. Needs a site that offers IOleInPlaceSite.
HRESULT STDMETHODCALLTYPE OleDoVerb(IOleObject* This, LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent,
                                    LPCRECT rect) {
  Browser* browser = FromOle(This);
  if (verb != OLEIVERB_SHOW && verb != OLEIVERB_INPLACEACTIVATE && verb != OLEIVERB_UIACTIVATE) return E_NOTIMPL;
  if (browser->mClosed) return E_UNEXPECTED;
  if (site && site != browser->mSite) OleSetClientSite(This, site);
  IOleInPlaceSite* inPlace = SiteInterface<IOleInPlaceSite>(browser, IID_IOleInPlaceSite);
  if (!inPlace) return E_NOINTERFACE;
  HRESULT hr = inPlace->lpVtbl->CanInPlaceActivate(inPlace);
  // Only S_OK permits activation; S_FALSE is a success code but means no, so SUCCEEDED would be
  // the wrong test.
  if (hr != S_OK) {
    inPlace->lpVtbl->Release(inPlace);
    return E_FAIL;
  }
  inPlace->lpVtbl->OnInPlaceActivate(inPlace);
  HWND window = nullptr;
  inPlace->lpVtbl->GetWindow(inPlace, &window);
  // A parent given by the caller wins over the site's own window.
  if (parent) window = parent;
  IOleInPlaceFrame* frame = nullptr;
  IOleInPlaceUIWindow* document = nullptr;
  RECT position = {}, clip = {};
  OLEINPLACEFRAMEINFO info = {};
  info.cb = sizeof(info);
  inPlace->lpVtbl->GetWindowContext(inPlace, &frame, &document, &position, &clip, &info);
  // The rectangles from GetWindowContext are not used. Without one from the caller, the place set
  // earlier through SetObjectRects or the put methods stands.
  if (rect) browser->mRect = *rect;
  // Activating again keeps the existing view and the page in it; it does not move the window.
  if (!browser->mView) {
    RegisterClasses();
    browser->mView = CreateWindowExW(0, _VIEW_CLASS, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, browser->mRect.left,
                                     browser->mRect.top, browser->mRect.right - browser->mRect.left,
                                     browser->mRect.bottom - browser->mRect.top, window, nullptr, EngineModule(),
                                     nullptr);
    SetWindowLongPtrW(browser->mView, GWLP_USERDATA, (LONG_PTR) browser);
  }
  inPlace->lpVtbl->OnUIActivate(inPlace);
  // The frame gets mActive so that it can pass keys to TranslateAccelerator. Frame and document
  // are null when the site has none, and otherwise are released here.
  if (frame) {
    frame->lpVtbl->SetActiveObject(frame, &browser->mActive, L"");
    frame->lpVtbl->Release(frame);
  }
  if (document) document->lpVtbl->Release(document);
  inPlace->lpVtbl->Release(inPlace);
  Note(L"activated in 0x%lx", (unsigned long) (uintptr_t) window);
  return browser->mView ? S_OK : E_FAIL;
}

// --- IOleInPlaceObject ----------------------------------------------------

HRESULT STDMETHODCALLTYPE InPlaceQuery(IOleInPlaceObject* This, REFIID iid, void** out) {
  return BrowserQuery(FromInPlace(This), iid, out);
}
ULONG STDMETHODCALLTYPE InPlaceAddRef(IOleInPlaceObject* This) { return OleAddRef(&FromInPlace(This)->mOle); }
ULONG STDMETHODCALLTYPE InPlaceRelease(IOleInPlaceObject* This) { return OleRelease(&FromInPlace(This)->mOle); }
HRESULT STDMETHODCALLTYPE InPlaceGetWindow(IOleInPlaceObject* This, HWND* window) {
  *window = FromInPlace(This)->mView;
  return *window ? S_OK : E_FAIL;
}
// Only hides the view. Window, document and sinks stay until the control is closed.
HRESULT STDMETHODCALLTYPE InPlaceDeactivate(IOleInPlaceObject* This) {
  Browser* browser = FromInPlace(This);
  if (browser->mView) ShowWindow(browser->mView, SW_HIDE);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE InPlaceUIDeactivate(IOleInPlaceObject*) { return S_OK; }
HRESULT STDMETHODCALLTYPE InPlaceSetObjectRects(IOleInPlaceObject* This, LPCRECT position, LPCRECT) {
  Browser* browser = FromInPlace(This);
  if (!position) return E_INVALIDARG;
  browser->mRect = *position;
  if (browser->mView)
    MoveWindow(browser->mView, position->left, position->top, position->right - position->left,
               position->bottom - position->top, TRUE);
  return S_OK;
}

// --- IOleInPlaceActiveObject ----------------------------------------------

HRESULT STDMETHODCALLTYPE ActiveQuery(IOleInPlaceActiveObject* This, REFIID iid, void** out) {
  return BrowserQuery(FromActive(This), iid, out);
}
ULONG STDMETHODCALLTYPE ActiveAddRef(IOleInPlaceActiveObject* This) { return OleAddRef(&FromActive(This)->mOle); }
ULONG STDMETHODCALLTYPE ActiveRelease(IOleInPlaceActiveObject* This) { return OleRelease(&FromActive(This)->mOle); }
HRESULT STDMETHODCALLTYPE ActiveGetWindow(IOleInPlaceActiveObject* This, HWND* window) {
  *window = FromActive(This)->mView;
  return *window ? S_OK : E_FAIL;
}
// The site's UI handler sees the key first, as a browser does; only what it
// leaves (S_FALSE) is the browser's: Backspace goes back in the history,
// Tab moves the focus, Delete edits.
HRESULT STDMETHODCALLTYPE ActiveTranslateAccelerator(IOleInPlaceActiveObject* This, LPMSG message) {
  Browser* browser = FromActive(This);
  if (!message) return E_INVALIDARG;
  // Stays S_FALSE without a UI handler, so the browser then treats each key as its own.
  HRESULT hr = S_FALSE;
  if (IDocHostUIHandler* ui = SiteInterface<IDocHostUIHandler>(browser, IID_IDocHostUIHandler)) {
    hr = ui->lpVtbl->TranslateAccelerator(ui, message, &sMshtmlCommands, 0);
    ui->lpVtbl->Release(ui);
  }
  unsigned key = (unsigned) message->wParam;
  // S_OK alone means that the host used the key. An error is treated like S_FALSE and leaves the
  // key to the browser.
  if (hr == S_OK) {
    Note(L"key %u 0x%x swallowed", key, message->message);
    return S_OK;
  }
  // Key releases and characters are offered to the host above, but the browser itself acts on key
  // presses only.
  if (message->message != WM_KEYDOWN) return S_FALSE;
  if (key == VK_BACK) {
    Note(L"key %u back", key);
    // With a history of A, B this removes B and navigates to A, leaving A alone. With a single
    // entry nothing is loaded, yet the key still counts as used.
    if (browser->mHistory.size() > 1) {
      browser->mHistory.pop_back();
      PostNavigate(browser, browser->mHistory.back());
    }
    return S_OK;
  }
  if (key == VK_TAB || key == VK_DELETE) {
    Note(L"key %u %ls", key, key == VK_TAB ? L"focus moved" : L"deleted");
    return S_OK;
  }
  Note(L"key %u page", key);
  return S_FALSE;
}
HRESULT STDMETHODCALLTYPE ActiveNothing(IOleInPlaceActiveObject*, BOOL) { return S_OK; }
HRESULT STDMETHODCALLTYPE ActiveResizeBorder(IOleInPlaceActiveObject*, LPCRECT, IOleInPlaceUIWindow*, BOOL) {
  return S_OK;
}

// --- IWebBrowser2 ---------------------------------------------------------

HRESULT STDMETHODCALLTYPE WebQuery(IWebBrowser2* This, REFIID iid, void** out) { return BrowserQuery(FromWeb(This), iid, out); }
ULONG STDMETHODCALLTYPE WebAddRef(IWebBrowser2* This) { return OleAddRef(&FromWeb(This)->mOle); }
ULONG STDMETHODCALLTYPE WebRelease(IWebBrowser2* This) { return OleRelease(&FromWeb(This)->mOle); }
HRESULT STDMETHODCALLTYPE WebNavigate2(IWebBrowser2* This, VARIANT* url, VARIANT*, VARIANT*, VARIANT*, VARIANT*) {
  Browser* browser = FromWeb(This);
  if (!url) return E_INVALIDARG;
  // Scripting hosts may pass the address by reference, so one level of VT_BYREF is undone for the
  // variant and then for the string. Other types, and a null string, are refused.
  const VARIANT* value = url->vt == (VT_BYREF | VT_VARIANT) ? url->pvarVal : url;
  BSTR text = value->vt == VT_BSTR ? value->bstrVal : value->vt == (VT_BYREF | VT_BSTR) ? *value->pbstrVal : nullptr;
  if (!text) return E_INVALIDARG;
  // The view must exist before the first navigation, so a host has to activate the control first.
  if (browser->mClosed || !browser->mView) return E_FAIL;
  Note(L"navigate %ls", text);
  PostNavigate(browser, text);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE WebRefresh(IWebBrowser2* This) {
  Browser* browser = FromWeb(This);
  Note(L"refresh");
  // Unlike Navigate2 this loads within the call: the events fire before Refresh returns. Before
  // the first loaded page there is no address and nothing happens.
  if (!browser->mClosed && !browser->mLocation.empty()) LoadTop(browser, browser->mLocation, true);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE WebStop(IWebBrowser2* This) {
  Browser* browser = FromWeb(This);
  Note(L"stop");
  // Cancels a posted navigation. The state then returns to what it was worth before the request:
  // complete if a document is shown, otherwise uninitialized.
  ++browser->mGeneration;
  if (browser->mReadyState == READYSTATE_LOADING)
    browser->mReadyState = browser->mDocument ? READYSTATE_COMPLETE : READYSTATE_UNINITIALIZED;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE WebReadyState(IWebBrowser2* This, READYSTATE* state) {
  *state = FromWeb(This)->mReadyState;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE WebLocationURL(IWebBrowser2* This, BSTR* url) {
  Browser* browser = FromWeb(This);
  *url = SysAllocStringLen(browser->mLocation.data(), (UINT) browser->mLocation.size());
  return S_OK;
}
HRESULT STDMETHODCALLTYPE WebDocument(IWebBrowser2* This, IDispatch** document) {
  Browser* browser = FromWeb(This);
  *document = nullptr;
  // Before the first page there is no document, and S_FALSE goes with a null pointer.
  if (!browser->mDocument) return S_FALSE;
  // The reference belongs to the caller, so the document outlives a later navigation for as long
  // as the caller keeps it.
  AddRefDocument(browser->mDocument);
  *document = (IDispatch*) &browser->mDocument->mHtml;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE WebBusy(IWebBrowser2* This, VARIANT_BOOL* busy) {
  *busy = FromWeb(This)->mReadyState == READYSTATE_LOADING ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
void MoveView(Browser* browser) {
  if (browser->mView)
    MoveWindow(browser->mView, browser->mRect.left, browser->mRect.top, browser->mRect.right - browser->mRect.left,
               browser->mRect.bottom - browser->mRect.top, TRUE);
}
HRESULT STDMETHODCALLTYPE WebPutLeft(IWebBrowser2* This, LONG left) {
  Browser* browser = FromWeb(This);
  // Moves both edges and keeps the width: with 10 to 110, a left of 30 gives 30 to 130. Width and
  // height move only the right or bottom edge.
  OffsetRect(&browser->mRect, left - browser->mRect.left, 0);
  MoveView(browser);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE WebPutTop(IWebBrowser2* This, LONG top) {
  Browser* browser = FromWeb(This);
  OffsetRect(&browser->mRect, 0, top - browser->mRect.top);
  MoveView(browser);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE WebPutWidth(IWebBrowser2* This, LONG width) {
  Browser* browser = FromWeb(This);
  browser->mRect.right = browser->mRect.left + width;
  MoveView(browser);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE WebPutHeight(IWebBrowser2* This, LONG height) {
  Browser* browser = FromWeb(This);
  browser->mRect.bottom = browser->mRect.top + height;
  MoveView(browser);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE WebGetWidth(IWebBrowser2* This, LONG* width) {
  Browser* browser = FromWeb(This);
  *width = browser->mRect.right - browser->mRect.left;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE WebGetHeight(IWebBrowser2* This, LONG* height) {
  Browser* browser = FromWeb(This);
  *height = browser->mRect.bottom - browser->mRect.top;
  return S_OK;
}

// --- the connection point -------------------------------------------------

HRESULT STDMETHODCALLTYPE PointsQuery(IConnectionPointContainer* This, REFIID iid, void** out) {
  return BrowserQuery(FromPoints(This), iid, out);
}
ULONG STDMETHODCALLTYPE PointsAddRef(IConnectionPointContainer* This) { return OleAddRef(&FromPoints(This)->mOle); }
ULONG STDMETHODCALLTYPE PointsRelease(IConnectionPointContainer* This) { return OleRelease(&FromPoints(This)->mOle); }
HRESULT STDMETHODCALLTYPE PointsFind(IConnectionPointContainer* This, REFIID iid, IConnectionPoint** point) {
  *point = nullptr;
  if (!SameIid(iid, DIID_DWebBrowserEvents2)) return CONNECT_E_NOCONNECTION;
  Browser* browser = FromPoints(This);
  // The connection point shares the browser's count, so holding it keeps the whole control alive.
  AddRefBrowser(browser);
  *point = &browser->mPoint;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE PointQuery(IConnectionPoint* This, REFIID iid, void** out) {
  // The connection point answers IUnknown with itself, not with mOle: to COM it is an object of
  // its own, and the control is reached through its container.
  if (SameIid(iid, IID_IUnknown) || SameIid(iid, IID_IConnectionPoint)) {
    *out = This;
    AddRefBrowser(FromPoint(This));
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}
ULONG STDMETHODCALLTYPE PointAddRef(IConnectionPoint* This) { return OleAddRef(&FromPoint(This)->mOle); }
ULONG STDMETHODCALLTYPE PointRelease(IConnectionPoint* This) { return OleRelease(&FromPoint(This)->mOle); }
HRESULT STDMETHODCALLTYPE PointInterface(IConnectionPoint*, IID* iid) {
  *iid = DIID_DWebBrowserEvents2;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE PointContainer(IConnectionPoint* This, IConnectionPointContainer** container) {
  Browser* browser = FromPoint(This);
  AddRefBrowser(browser);
  *container = &browser->mPoints;
  return S_OK;
}
// The sink is asked for DWebBrowserEvents2 first, then for IDispatch.
HRESULT STDMETHODCALLTYPE PointAdvise(IConnectionPoint* This, IUnknown* sink, DWORD* cookie) {
  Browser* browser = FromPoint(This);
  *cookie = 0;
  if (!sink) return E_POINTER;
  IDispatch* events = nullptr;
  // The reference from QueryInterface is the one mSinks keeps, so a successful Advise adds none of
  // its own.
  if (FAILED(sink->lpVtbl->QueryInterface(sink, DIID_DWebBrowserEvents2, (void**) &events)) || !events) {
    events = nullptr;
    if (FAILED(sink->lpVtbl->QueryInterface(sink, IID_IDispatch, (void**) &events)) || !events)
      return CONNECT_E_CANNOTCONNECT;
  }
  *cookie = browser->mNextCookie++;
  browser->mSinks.emplace_back(*cookie, events);
  Note(L"advise %lu", (unsigned long) *cookie);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE PointUnadvise(IConnectionPoint* This, DWORD cookie) {
  Browser* browser = FromPoint(This);
  for (auto it = browser->mSinks.begin(); it != browser->mSinks.end(); ++it) {
    if (it->first == cookie) {
      it->second->lpVtbl->Release(it->second);
      browser->mSinks.erase(it);
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

// --- tables, the class factory --------------------------------------------

struct Tables {
  IOleObjectVtbl mOle;
  IOleInPlaceObjectVtbl mInPlace;
  IOleInPlaceActiveObjectVtbl mActive;
  IWebBrowser2Vtbl mWeb;
  IConnectionPointContainerVtbl mPoints;
  IConnectionPointVtbl mPoint;
  Tables() {
    SetTraps(mOle);
    mOle.QueryInterface = OleQuery;
    mOle.AddRef = OleAddRef;
    mOle.Release = OleRelease;
    mOle.SetClientSite = OleSetClientSite;
    mOle.GetClientSite = OleGetClientSite;
    mOle.SetHostNames = OleSetHostNames;
    mOle.Close = OleClose;
    mOle.DoVerb = OleDoVerb;
    SetTraps(mInPlace);
    mInPlace.QueryInterface = InPlaceQuery;
    mInPlace.AddRef = InPlaceAddRef;
    mInPlace.Release = InPlaceRelease;
    mInPlace.GetWindow = InPlaceGetWindow;
    mInPlace.InPlaceDeactivate = InPlaceDeactivate;
    mInPlace.UIDeactivate = InPlaceUIDeactivate;
    mInPlace.SetObjectRects = InPlaceSetObjectRects;
    SetTraps(mActive);
    mActive.QueryInterface = ActiveQuery;
    mActive.AddRef = ActiveAddRef;
    mActive.Release = ActiveRelease;
    mActive.GetWindow = ActiveGetWindow;
    mActive.TranslateAccelerator = ActiveTranslateAccelerator;
    // These three methods share one signature, a single BOOL, so one function that does nothing
    // serves them all.
    mActive.OnFrameWindowActivate = ActiveNothing;
    mActive.OnDocWindowActivate = ActiveNothing;
    mActive.ResizeBorder = ActiveResizeBorder;
    mActive.EnableModeless = ActiveNothing;
    SetTraps(mWeb);
    mWeb.QueryInterface = WebQuery;
    mWeb.AddRef = WebAddRef;
    mWeb.Release = WebRelease;
    mWeb.Navigate2 = WebNavigate2;
    mWeb.Refresh = WebRefresh;
    mWeb.Stop = WebStop;
    mWeb.get_ReadyState = WebReadyState;
    mWeb.get_LocationURL = WebLocationURL;
    mWeb.get_Document = WebDocument;
    mWeb.get_Busy = WebBusy;
    mWeb.put_Left = WebPutLeft;
    mWeb.put_Top = WebPutTop;
    mWeb.put_Width = WebPutWidth;
    mWeb.put_Height = WebPutHeight;
    mWeb.get_Width = WebGetWidth;
    mWeb.get_Height = WebGetHeight;
    SetTraps(mPoints);
    mPoints.QueryInterface = PointsQuery;
    mPoints.AddRef = PointsAddRef;
    mPoints.Release = PointsRelease;
    mPoints.FindConnectionPoint = PointsFind;
    SetTraps(mPoint);
    mPoint.QueryInterface = PointQuery;
    mPoint.AddRef = PointAddRef;
    mPoint.Release = PointRelease;
    mPoint.GetConnectionInterface = PointInterface;
    mPoint.GetConnectionPointContainer = PointContainer;
    mPoint.Advise = PointAdvise;
    mPoint.Unadvise = PointUnadvise;
  }
};

Browser* NewBrowser() {
  // Built when the first control is created and shared by all of them; the tables hold no state of
  // a control.
  static Tables sTables;
  Browser* browser = new Browser;
  browser->mOle.lpVtbl = &sTables.mOle;
  browser->mInPlace.lpVtbl = &sTables.mInPlace;
  browser->mActive.lpVtbl = &sTables.mActive;
  browser->mWeb.lpVtbl = &sTables.mWeb;
  browser->mPoints.lpVtbl = &sTables.mPoints;
  browser->mPoint.lpVtbl = &sTables.mPoint;
  return browser;
}

// The factory is a static object and is not counted: AddRef and Release answer fixed numbers, and
// nothing is ever freed.
HRESULT STDMETHODCALLTYPE FactoryQuery(IClassFactory* This, REFIID iid, void** out) {
  if (SameIid(iid, IID_IUnknown) || SameIid(iid, IID_IClassFactory)) {
    *out = This;
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}
ULONG STDMETHODCALLTYPE FactoryAddRef(IClassFactory*) { return 2; }
ULONG STDMETHODCALLTYPE FactoryRelease(IClassFactory*) { return 1; }
HRESULT STDMETHODCALLTYPE FactoryCreate(IClassFactory*, IUnknown* outer, REFIID iid, void** out) {
  *out = nullptr;
  // The control cannot be part of an outer object, since its interfaces answer QueryInterface
  // themselves.
  if (outer) return CLASS_E_NOAGGREGATION;
  Browser* browser = NewBrowser();
  HRESULT hr = BrowserQuery(browser, iid, out);
  // Gives up the creation reference. If the interface was found the caller now holds the only one;
  // if not, the control is closed and deleted here, so "closed" precedes "created" in the journal.
  OleRelease(&browser->mOle);
  Note(L"created 0x%lx", (unsigned long) hr);
  return hr;
}
HRESULT STDMETHODCALLTYPE FactoryLock(IClassFactory*, BOOL) { return S_OK; }

IClassFactoryVtbl sFactoryTable = {FactoryQuery, FactoryAddRef, FactoryRelease, FactoryCreate, FactoryLock};
IClassFactory sFactory = {&sFactoryTable};
DWORD sCookie = 0;

}  // namespace

IClassFactory* Factory() { return &sFactory; }

// From here on COM gives out this control for CLSID_WebBrowser within the process. COM must be
// initialized on the calling thread. A second call changes nothing, and after a failure sCookie is
// still 0, so it can be tried again.
bool Register() {
  if (sCookie) return true;
  return SUCCEEDED(CoRegisterClassObject(CLSID_WebBrowser, (IUnknown*) &sFactory, CLSCTX_INPROC_SERVER,
                                         REGCLS_MULTIPLEUSE, &sCookie));
}

// Stops new controls from being created; existing ones live on. It belongs before CoUninitialize,
// and Register may be called again afterwards.
void Revoke() {
  if (!sCookie) return;
  CoRevokeClassObject(sCookie);
  sCookie = 0;
}

}  // namespace PageEngine
}  // namespace QarnoTest
