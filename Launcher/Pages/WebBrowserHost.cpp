// Design note: the host block and its no-reference-counting rule.
//
// The block is plain memory from GlobalAlloc holding, after the control's
// IOleObject, one slot per site interface. Each slot is a C++ object made
// in place whose only member is its table pointer, so the slot's address
// is the interface pointer handed to the control, and every operation
// finds the block from its own address minus the slot's offset (Block<>).
// Nothing is reference counted: AddRef and Release answer 1, and the block
// lives exactly as long as the web window keeps it. This is sound because
// Destroy closes the control first, which drops every reference the
// control holds to the site, before the block is freed.
//
// QueryInterface of every site interface but the in-place frame answers
// the same seven interfaces and nothing else; the in-place frame answers
// no query at all.
#include "Launcher/Pages/WebBrowserHost.h"

#include <docobj.h>
#include <exdisp.h>
#include <exdispid.h>
#include <mshtmhst.h>
#include <mshtml.h>
#include <mshtmdid.h>
#include <ole2.h>
#include <servprov.h>
#include <stddef.h>

#include <new>

#include "Common/Log.h"
#include "Common/String.h"
#include "Launcher/App/PageMessages.h"

namespace Qarno {

namespace {

// The block that holds the slot at `slotOffset`.
inline WebBrowserHost* Block(const void* slot, size_t slotOffset) {
  return (WebBrowserHost*) ((char*) slot - slotOffset);
}
#define QARNO_HOST(slot) Block(this, offsetof(WebBrowserHost, slot))

HRESULT QuerySite(WebBrowserHost* host, REFIID iid, void** out);

// The common IUnknown of the site slots.
#define QARNO_SITE_UNKNOWN(slot)                                                                          \
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return QuerySite(QARNO_HOST(slot), iid, out); } \
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }                                                     \
  STDMETHODIMP_(ULONG) Release() override { return 1; }

class ClientSite : public IOleClientSite {
 public:
  QARNO_SITE_UNKNOWN(mClientSite)
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP GetContainer(IOleContainer** container) override {
    *container = _null;
    return E_NOINTERFACE;
  }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
};

class InPlaceSite : public IOleInPlaceSite {
 public:
  QARNO_SITE_UNKNOWN(mInPlaceSite)
  STDMETHODIMP GetWindow(HWND* window) override {
    *window = QARNO_HOST(mInPlaceSite)->mWindow;
    return S_OK;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT, LPRECT,
                                LPOLEINPLACEFRAMEINFO info) override {
    WebBrowserHost* host = QARNO_HOST(mInPlaceSite);
    *frame = (IOleInPlaceFrame*) &host->mInPlaceFrame;
    *document = _null;
    info->fMDIApp = FALSE;
    info->hwndFrame = host->mWindow;
    info->haccel = _null;
    info->cAccelEntries = 0;
    return S_OK;
  }
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
  STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
  STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
  STDMETHODIMP OnPosRectChange(LPCRECT rect) override {
    IOleObject* control = (IOleObject*) QARNO_HOST(mInPlaceSite)->mControl;
    IOleInPlaceObject* inPlace = _null;
    if (control && SUCCEEDED(control->QueryInterface(IID_IOleInPlaceObject, (void**) &inPlace)) && inPlace) {
      inPlace->SetObjectRects(rect, rect);
      inPlace->Release();
    }
    return S_OK;
  }
};

class InPlaceFrame : public IOleInPlaceFrame {
 public:
  STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetWindow(HWND* window) override {
    *window = QARNO_HOST(mInPlaceFrame)->mWindow;
    return S_OK;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP GetBorder(LPRECT) override { return E_NOTIMPL; }
  STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
  STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
  STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
  STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
  STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
  STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
  STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return E_NOTIMPL; }
};

class UIHandler : public IDocHostUIHandler {
 public:
  QARNO_SITE_UNKNOWN(mUIHandler)
  STDMETHODIMP ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override {
    return QARNO_HOST(mUIHandler)->mContextMenu ? S_FALSE : S_OK;
  }
  STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override {
    info->cbSize = 20;
    info->dwFlags = QARNO_HOST(mUIHandler)->mScrollBars ? DOCHOSTUIFLAG_NO3DBORDER
                                                         : DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO;
    info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    return S_OK;
  }
  STDMETHODIMP ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                      IOleInPlaceUIWindow*) override {
    return S_OK;
  }
  STDMETHODIMP HideUI() override { return S_OK; }
  STDMETHODIMP UpdateUI() override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
  STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  // Keys the page must not act on: Backspace (no navigation back) and the
  // arrows left and right; everything else is the browser's.
  STDMETHODIMP TranslateAccelerator(LPMSG message, const GUID*, DWORD) override {
    if (message->message == WM_KEYDOWN &&
        (message->wParam == VK_BACK || message->wParam == VK_LEFT || message->wParam == VK_RIGHT))
      return S_OK;
    return S_FALSE;
  }
  STDMETHODIMP GetOptionKeyPath(LPOLESTR*, DWORD) override { return S_FALSE; }
  STDMETHODIMP GetDropTarget(IDropTarget*, IDropTarget**) override { return S_FALSE; }
  STDMETHODIMP GetExternal(IDispatch** external) override {
    *external = (IDispatch*) &QARNO_HOST(mUIHandler)->mExternal;
    return S_OK;
  }
  STDMETHODIMP TranslateUrl(DWORD, LPWSTR, LPWSTR* out) override {
    *out = _null;
    return S_FALSE;
  }
  STDMETHODIMP FilterDataObject(IDataObject*, IDataObject** out) override {
    *out = _null;
    return S_FALSE;
  }
};

// The top-level window of `window`: its last ancestor through GetParent.
HWND TopLevelOf(HWND window) {
  for (HWND parent; (parent = GetParent(window)) != _null;) window = parent;
  return window;
}

// The two dispatch slots offer no type information.
class UntypedDispatch : public IDispatch {
 public:
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return S_FALSE; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return S_FALSE; }
};

class External : public UntypedDispatch {
 public:
  QARNO_SITE_UNKNOWN(mExternal)
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    static const struct {
      const wchar_t* mName;
      DISPID mId;
    } sNames[] = {{L"ismc", WebBrowserHost::_DISPID_ISMC},
                  {L"getNewMsg", WebBrowserHost::_DISPID_GETNEWMSG},
                  {L"getGsName", WebBrowserHost::_DISPID_GETGSNAME},
                  {L"consoleMsg", WebBrowserHost::_DISPID_CONSOLEMSG}};
    if (count == 0 || names == _null || names[0] == _null) return DISP_E_UNKNOWNNAME;
    for (const auto& entry : sNames) {
      if (StringPtr(names[0]) == StringPtr(entry.mName)) {
        ids[0] = entry.mId;
        return S_FALSE;
      }
    }
    return DISP_E_UNKNOWNNAME;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                      UINT*) override {
    WebBrowserHost* host = QARNO_HOST(mExternal);
    switch (id) {
      case DISPID_AMBIENT_DLCONTROL:
        if (!result) return E_UNEXPECTED;
        result->vt = VT_I4;
        result->lVal = DLCTL_DLIMAGES | DLCTL_VIDEOS | DLCTL_NO_DLACTIVEXCTLS;
        if (!host->mActiveX) result->lVal |= DLCTL_NO_RUNACTIVEXCTLS;
        return S_OK;
      case WebBrowserHost::_DISPID_ISMC:
        if (!result) return E_UNEXPECTED;
        result->vt = VT_BOOL;
        result->boolVal = VARIANT_TRUE;
        return S_OK;
      case WebBrowserHost::_DISPID_GETNEWMSG:
        SendMessageW(TopLevelOf(host->mWindow), WM_QARNO_NEWMSG, 0, 0);
        return S_OK;
      case WebBrowserHost::_DISPID_GETGSNAME:
      case WebBrowserHost::_DISPID_CONSOLEMSG: {
        if (!params || params->cArgs == 0 || !params->rgvarg) return E_UNEXPECTED;
        // Arguments arrive last first: the first is the highest index.
        const VARIANT& first = params->rgvarg[params->cArgs - 1];
        if (first.vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
        bool name = id == WebBrowserHost::_DISPID_GETGSNAME;
        SendMessageW(TopLevelOf(host->mWindow), name ? WM_QARNO_GSNAME : WM_QARNO_PAGELOG, (WPARAM) first.bstrVal,
                     name ? 1 : 0);
        return S_OK;
      }
      default:
        return DISP_E_PARAMNOTOPTIONAL;
    }
  }
};

class EventSink : public UntypedDispatch {
 public:
  QARNO_SITE_UNKNOWN(mEvents)
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return S_FALSE; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    switch (id) {
      case DISPID_BEFORENAVIGATE2:
      case DISPID_NAVIGATECOMPLETE2:
      case DISPID_DOCUMENTCOMPLETE:
      case DISPID_NAVIGATEERROR:
      case 290:
        SendMessageW(QARNO_HOST(mEvents)->mWindow, WM_USER + id, 0, 0);
        break;
      default:
        break;
    }
    return S_OK;
  }
};

class CommandTarget : public IOleCommandTarget {
 public:
  QARNO_SITE_UNKNOWN(mCommandTarget)
  STDMETHODIMP QueryStatus(const GUID*, ULONG, OLECMD*, OLECMDTEXT*) override { return S_FALSE; }
  // The group is not looked at: script errors never show a dialog, and a
  // script's message box only while switch m is set.
  STDMETHODIMP Exec(const GUID*, DWORD id, DWORD, VARIANT*, VARIANT* out) override {
    if (id == OLECMDID_SHOWSCRIPTERROR) {
      if (out) {
        out->vt = VT_BOOL;
        out->boolVal = VARIANT_TRUE;
      }
      return S_OK;
    }
    if (id == OLECMDID_SHOWMESSAGE && !QARNO_HOST(mCommandTarget)->mMessageBoxes) return S_OK;
    return OLECMDERR_E_NOTSUPPORTED;
  }
};

static_assert(sizeof(ClientSite) == sizeof(void*) && sizeof(InPlaceSite) == sizeof(void*) &&
                  sizeof(InPlaceFrame) == sizeof(void*) && sizeof(UIHandler) == sizeof(void*) &&
                  sizeof(External) == sizeof(void*) && sizeof(EventSink) == sizeof(void*) &&
                  sizeof(CommandTarget) == sizeof(void*),
              "each site slot is one table pointer");

HRESULT QuerySite(WebBrowserHost* host, REFIID iid, void** out) {
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite))
    *out = &host->mClientSite;
  else if (IsEqualIID(iid, IID_IOleInPlaceSite))
    *out = &host->mInPlaceSite;
  else if (IsEqualIID(iid, IID_IDocHostUIHandler))
    *out = &host->mUIHandler;
  else if (IsEqualIID(iid, IID_IDispatch))
    *out = &host->mExternal;
  else if (IsEqualIID(iid, DIID_DWebBrowserEvents2))
    *out = &host->mEvents;
  else if (IsEqualIID(iid, IID_IOleCommandTarget))
    *out = &host->mCommandTarget;
  else {
    *out = _null;
    return E_NOINTERFACE;
  }
  return S_OK;
}

IOleObject* ControlOf(WebBrowserHost* host) { return host ? (IOleObject*) host->mControl : _null; }

IWebBrowser2* BrowserOf(WebBrowserHost* host) {
  IOleObject* control = ControlOf(host);
  IWebBrowser2* browser = _null;
  if (!control || FAILED(control->QueryInterface(IID_IWebBrowser2, (void**) &browser))) return _null;
  return browser;
}

// The `iid` interface of `object`, whose reference is given up; null when
// it has none.
template <class T>
T* Exchange(IUnknown* object, REFIID iid) {
  T* out = _null;
  if (FAILED(object->QueryInterface(iid, (void**) &out))) out = _null;
  object->Release();
  return out;
}

// The out text of ReadParams: never more than _PARAMS_BUFFER - 1 characters.
struct ParamText {
  wchar_t* mText;
  _dword mLength;
  void Append(const wchar_t* text, _dword length) {
    if (length > WebBrowserHost::_PARAMS_BUFFER - 1) length = WebBrowserHost::_PARAMS_BUFFER - 1;
    _dword room = WebBrowserHost::_PARAMS_BUFFER - 1 - mLength;
    if (length > room) length = room;
    for (_dword i = 0; i < length; ++i) mText[mLength + i] = text[i];
    mLength += length;
    mText[mLength] = 0;
  }
};

void AppendAttribute(ParamText& out, const VARIANT& value) {
  if (value.vt == VT_BSTR && value.bstrVal) out.Append(value.bstrVal, SysStringLen(value.bstrVal));
}

void CollectElements(IHTMLDocument2* document, const wchar_t* tag, ParamText& out) {
  IHTMLElementCollection* all = _null;
  if (FAILED(document->get_all(&all)) || !all) return;
  VARIANT tagName;
  tagName.vt = VT_BSTR;
  tagName.bstrVal = SysAllocString(tag);
  IDispatch* tagged = _null;
  HRESULT hr = tagName.bstrVal ? all->tags(tagName, &tagged) : E_OUTOFMEMORY;
  VariantClear(&tagName);
  all->Release();
  if (FAILED(hr) || !tagged) return;
  IHTMLElementCollection* elements = Exchange<IHTMLElementCollection>(tagged, IID_IHTMLElementCollection);
  if (!elements) return;
  long count = 0;
  elements->get_length(&count);
  BSTR nameKey = SysAllocString(L"name");
  BSTR valueKey = SysAllocString(L"value");
  for (long i = 0; i < count && nameKey && valueKey; ++i) {
    VARIANT index, empty;
    index.vt = VT_I4;
    index.lVal = i;
    VariantInit(&empty);
    IDispatch* item = _null;
    if (FAILED(elements->item(index, empty, &item)) || !item) continue;
    IHTMLElement* element = Exchange<IHTMLElement>(item, IID_IHTMLElement);
    if (!element) continue;
    VARIANT name, value;
    VariantInit(&name);
    VariantInit(&value);
    // Flag 1: the attribute names are matched case-sensitively.
    element->getAttribute(nameKey, 1, &name);
    element->getAttribute(valueKey, 1, &value);
    element->Release();
    if (name.vt == VT_BSTR && name.bstrVal) {
      AppendAttribute(out, name);
      out.Append(L"\n", 1);
      AppendAttribute(out, value);
      out.Append(L"\n", 1);
    }
    VariantClear(&name);
    VariantClear(&value);
  }
  SysFreeString(nameKey);
  SysFreeString(valueKey);
  elements->Release();
}

// The document of a frame window; one of another site is reached through
// the frame's own browser (its service provider).
IHTMLDocument2* FrameDocument(IHTMLWindow2* frame) {
  IHTMLDocument2* document = _null;
  HRESULT hr = frame->get_document(&document);
  if (SUCCEEDED(hr) && document) return document;
  if (hr != E_ACCESSDENIED) return _null;
  IServiceProvider* services = _null;
  if (FAILED(frame->QueryInterface(IID_IServiceProvider, (void**) &services)) || !services) return _null;
  IWebBrowser2* browser = _null;
  hr = services->QueryService(IID_IWebBrowserApp, IID_IWebBrowser2, (void**) &browser);
  services->Release();
  if (FAILED(hr) || !browser) return _null;
  IDispatch* dispatch = _null;
  hr = browser->get_Document(&dispatch);
  browser->Release();
  if (FAILED(hr) || !dispatch) return _null;
  return Exchange<IHTMLDocument2>(dispatch, IID_IHTMLDocument2);
}

void CollectDocument(IHTMLDocument2* document, const wchar_t* tag, ParamText& out);

// Only the first frames of each level are read.
const long _FRAMES_PER_LEVEL = 5;

void CollectFrames(IHTMLDocument2* document, const wchar_t* tag, ParamText& out) {
  IHTMLFramesCollection2* frames = _null;
  if (FAILED(document->get_frames(&frames)) || !frames) return;
  long count = 0;
  frames->get_length(&count);
  for (long i = 0; i < count && i < _FRAMES_PER_LEVEL; ++i) {
    VARIANT index, item;
    index.vt = VT_I4;
    index.lVal = i;
    VariantInit(&item);
    if (FAILED(frames->item(&index, &item))) continue;
    IHTMLWindow2* frame = _null;
    if (item.vt == VT_DISPATCH && item.pdispVal)
      item.pdispVal->QueryInterface(IID_IHTMLWindow2, (void**) &frame);
    VariantClear(&item);
    if (!frame) continue;
    IHTMLDocument2* frameDocument = FrameDocument(frame);
    frame->Release();
    if (!frameDocument) continue;
    CollectDocument(frameDocument, tag, out);
    frameDocument->Release();
  }
  frames->Release();
}

void CollectDocument(IHTMLDocument2* document, const wchar_t* tag, ParamText& out) {
  CollectElements(document, tag, out);
  CollectFrames(document, tag, out);
}

}  // namespace

WebBrowserHost* WebBrowserHost::Create(HWND window) {
  WebBrowserHost* host = (WebBrowserHost*) GlobalAlloc(GMEM_FIXED, sizeof(WebBrowserHost));
  if (!host) {
    Log::Failure(L"[WB] No memory for the browser host of window 0x%x", (_dword)(uintptr_t) window);
    return _null;
  }
  host->mControl = _null;
  new (&host->mClientSite) ClientSite;
  new (&host->mInPlaceSite) InPlaceSite;
  new (&host->mInPlaceFrame) InPlaceFrame;
  host->mWindow = window;
  new (&host->mUIHandler) UIHandler;
  new (&host->mExternal) External;
  new (&host->mEvents) EventSink;
  new (&host->mCommandTarget) CommandTarget;
  host->mScrollBars = host->mActiveX = host->mMessageBoxes = host->mContextMenu = 1;

  IClassFactory* factory = _null;
  HRESULT hr = CoGetClassObject(CLSID_WebBrowser, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, _null,
                                IID_IClassFactory, (void**) &factory);
  IOleObject* control = _null;
  if (SUCCEEDED(hr) && factory) {
    hr = factory->CreateInstance(_null, IID_IOleObject, (void**) &control);
    factory->Release();
  }
  if (FAILED(hr) || !control) {
    Log::Failure(L"[WB] No browser control for window 0x%x (0x%x)", (_dword)(uintptr_t) window, (_dword) hr);
    GlobalFree(host);
    return _null;
  }
  host->mControl = control;
  IOleClientSite* site = (IOleClientSite*) &host->mClientSite;
  if (FAILED(hr = control->SetClientSite(site))) {
    Log::Failure(L"[WB] The browser control refused its site (0x%x)", (_dword) hr);
    Destroy(host);
    return _null;
  }
  control->SetHostNames(L"My Host Name", _null);
  RECT client;
  GetClientRect(window, &client);
  if (FAILED(hr = OleSetContainedObject(control, TRUE)) ||
      FAILED(hr = control->DoVerb(OLEIVERB_SHOW, _null, site, -1, window, &client))) {
    Log::Failure(L"[WB] The browser control did not show in window 0x%x (0x%x)", (_dword)(uintptr_t) window,
                 (_dword) hr);
    Destroy(host);
    return _null;
  }
  IWebBrowser2* browser = BrowserOf(host);
  if (!browser) {
    Log::Failure(L"[WB] The browser control has no IWebBrowser2");
    Destroy(host);
    return _null;
  }
  browser->put_Left(0);
  browser->put_Top(0);
  browser->put_Width(client.right);
  browser->put_Height(client.bottom);
  IConnectionPointContainer* points = _null;
  if (SUCCEEDED(control->QueryInterface(IID_IConnectionPointContainer, (void**) &points)) && points) {
    IConnectionPoint* point = _null;
    if (SUCCEEDED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, &point)) && point) {
      // The connection ends with the control; the cookie is not needed.
      DWORD cookie = 0;
      point->Advise((IUnknown*) &host->mEvents, &cookie);
      point->Release();
    }
    points->Release();
  }
  browser->Release();
  return host;
}

void WebBrowserHost::Destroy(WebBrowserHost* host) {
  if (!host) return;
  if (IOleObject* control = ControlOf(host)) {
    control->Close(OLECLOSE_NOSAVE);
    control->Release();
  }
  GlobalFree(host);
}

int WebBrowserHost::Navigate(WebBrowserHost* host, const wchar_t* url) {
  if (!ControlOf(host)) return _NO_CONTROL;
  IWebBrowser2* browser = BrowserOf(host);
  if (!browser) return _NO_BROWSER;
  VARIANT address, none;
  address.vt = VT_BSTR;
  address.bstrVal = SysAllocString(url ? url : L"");
  if (!address.bstrVal) {
    browser->Release();
    return _NO_MEMORY;
  }
  VariantInit(&none);
  browser->Navigate2(&address, &none, &none, &none, &none);
  VariantClear(&address);
  browser->Release();
  return _NAVIGATE_OK;
}

bool WebBrowserHost::IsReady(WebBrowserHost* host) {
  IWebBrowser2* browser = BrowserOf(host);
  if (!browser) return false;
  READYSTATE state = READYSTATE_UNINITIALIZED;
  HRESULT hr = browser->get_ReadyState(&state);
  browser->Release();
  return SUCCEEDED(hr) && state == READYSTATE_COMPLETE;
}

bool WebBrowserHost::GetLocationURL(WebBrowserHost* host, wchar_t* url) {
  IWebBrowser2* browser = BrowserOf(host);
  if (!browser) return false;
  BSTR location = _null;
  HRESULT hr = browser->get_LocationURL(&location);
  browser->Release();
  if (FAILED(hr)) return false;
  String::CopyWide(url, location ? location : L"", _URL_BUFFER - 1);
  SysFreeString(location);
  return true;
}

IOleInPlaceActiveObject* WebBrowserHost::GetActiveObject(WebBrowserHost* host) {
  IWebBrowser2* browser = BrowserOf(host);
  if (!browser) return _null;
  IOleInPlaceActiveObject* active = _null;
  if (FAILED(browser->QueryInterface(IID_IOleInPlaceActiveObject, (void**) &active))) active = _null;
  browser->Release();
  return active;
}

void WebBrowserHost::ReadParams(WebBrowserHost* host, const wchar_t* tag, wchar_t* out) {
  ParamText text = {out, 0};
  out[0] = 0;
  IWebBrowser2* browser = BrowserOf(host);
  if (!browser) return;
  IDispatch* dispatch = _null;
  HRESULT hr = browser->get_Document(&dispatch);
  browser->Release();
  if (FAILED(hr) || !dispatch) return;
  IHTMLDocument2* document = Exchange<IHTMLDocument2>(dispatch, IID_IHTMLDocument2);
  if (!document) return;
  CollectDocument(document, tag, text);
  document->Release();
}

void WebBrowserHost::ClearSwitch(WebBrowserHost* host, wchar_t letter) {
  if (!host) return;
  switch (letter) {
    case L's': host->mScrollBars = 0; break;
    case L'a': host->mActiveX = 0; break;
    case L'm': host->mMessageBoxes = 0; break;
    case L'c': host->mContextMenu = 0; break;
    default: break;
  }
}

}  // namespace Qarno
