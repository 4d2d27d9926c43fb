// The browser host called directly, interface by interface, as a browser
// calls it: slot results, the interface map, the four switches, the page
// bridge (`window.external`) and the event sink. The control behind it is
// the stand-in page engine; one test creates and tears down Wine's own.
#include <windows.h>
#include <docobj.h>
#include <exdisp.h>
#include <exdispid.h>
#include <mshtmdid.h>
#include <mshtmhst.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include "Launcher/Pages/PageTestSupport.h"
#include "Launcher/Pages/WebBrowserHost.h"
#include "Launcher/Pages/WebWindow.h"
#include "Support/LogCapture.h"

using namespace Qarno;
using namespace QarnoTest;

namespace {

// Holds a fresh host on a recording child window and hands out each of its interfaces as a typed
// pointer, so that tests can call the slots directly without going through the browser. The tests
// change switches and send messages, so none of them shares a host with another. As in any such
// fixture, TearDown ends the host while the window and the engine's registration are still there.
class WebBrowserHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mEngine.registered);
    mChild = mTop.MakeChild();
    mHost = WebBrowserHost::Create(mChild);
    // The tests use `mHost` without checking it, so a failure has to stop here; a fatal failure in
    // SetUp keeps the test body from running.
    ASSERT_NE(mHost, nullptr);
    // The journal was emptied when `mEngine` was built, so one "created" line means that this very
    // host got its control from the engine. Without the check, another registered control could
    // take its place unnoticed.
    ASSERT_EQ(PageEngine::JournalLines(L"created 0x0").size(), 1u) << "the stand-in engine was not used";
  }
  void TearDown() override {
    if (mHost) WebBrowserHost::Destroy(mHost);
  }
  // A COM interface pointer points at a field that holds the address of a function table. The host
  // keeps one such field for each interface, so the address of the field is the interface pointer.
  // The compiler cannot check the pairing: `T` has to be the interface whose table that field
  // holds.
  template <class T>
  T* Slot(void*& member) {
    return (T*) &member;
  }
  IOleClientSite* ClientSite() { return Slot<IOleClientSite>(mHost->mClientSite); }
  IOleInPlaceSite* InPlaceSite() { return Slot<IOleInPlaceSite>(mHost->mInPlaceSite); }
  IOleInPlaceFrame* InPlaceFrame() { return Slot<IOleInPlaceFrame>(mHost->mInPlaceFrame); }
  IDocHostUIHandler* UIHandler() { return Slot<IDocHostUIHandler>(mHost->mUIHandler); }
  // External and Events are both IDispatch but lie on different fields: the first serves the
  // page's `window.external`, the second receives the browser's events. Swapping them would
  // compile and give wrong answers.
  IDispatch* External() { return Slot<IDispatch>(mHost->mExternal); }
  IDispatch* Events() { return Slot<IDispatch>(mHost->mEvents); }
  IOleCommandTarget* CommandTarget() { return Slot<IOleCommandTarget>(mHost->mCommandTarget); }

  // The arguments are passed on in the order given, and Invoke takes them last first, so a caller
  // with several has to list them in reverse. The variants are copied without their strings, and
  // nothing is freed here: a text argument stays the caller's to free.
  HRESULT Call(DISPID id, std::vector<VARIANT> arguments, VARIANT* result) {
    DISPPARAMS params = {arguments.empty() ? nullptr : arguments.data(), nullptr, (UINT) arguments.size(), 0};
    return External()->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result, nullptr, nullptr);
  }
  // The string is allocated anew each time and no destructor frees it. A test that calls this has
  // to call SysFreeString itself, after its last use of the pointer.
  static VARIANT Text(const wchar_t* text) {
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = ::SysAllocString(text);
    return v;
  }
  static VARIANT Number(int n) {
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = n;
    return v;
  }

  // Built before the windows and destroyed after them, so the class is registered for as long as a
  // host can exist.
  PageEngineScope mEngine;
  MessageRecorder mTop;
  HWND mChild = nullptr;
  WebBrowserHost* mHost = nullptr;
};

// Every site interface but the in-place frame answers the same seven
// interfaces, with the same pointers, and nothing else; no reference is
// ever counted.
TEST_F(WebBrowserHostTest, QueryInterfaceMapIsTheSameFromEverySiteInterface) {
  // The in-place frame is left out of this list because it answers differently, and it is checked
  // by itself at the end.
  IUnknown* sites[] = {ClientSite(), InPlaceSite(), UIHandler(), External(), Events(), CommandTarget()};
  // IUnknown leads to the client site whichever interface is asked. COM tells objects apart by
  // that pointer, so it has to be the same from every one of them.
  const struct {
    const IID* mIid;
    void* mExpected;
  } map[] = {{&IID_IUnknown, ClientSite()},       {&IID_IOleClientSite, ClientSite()},
             {&IID_IOleInPlaceSite, InPlaceSite()}, {&IID_IDocHostUIHandler, UIHandler()},
             {&IID_IDispatch, External()},         {&DIID_DWebBrowserEvents2, Events()},
             {&IID_IOleCommandTarget, CommandTarget()}};
  for (IUnknown* site : sites) {
    for (const auto& entry : map) {
      void* out = nullptr;
      EXPECT_EQ(site->QueryInterface(*entry.mIid, &out), S_OK);
      EXPECT_EQ(out, entry.mExpected);
    }
    // IOleInPlaceFrame is refused although the host has one: a browser gets it from
    // GetWindowContext, not by asking here.
    for (const IID* other : {&IID_IOleInPlaceFrame, &IID_IOleObject, &IID_IStream, &IID_IServiceProvider}) {
      // Starts as a non-null value, so the check for null proves that a refusal clears the
      // pointer.
      void* out = (void*) 1;
      EXPECT_EQ(site->QueryInterface(*other, &out), E_NOINTERFACE);
      EXPECT_EQ(out, nullptr);
    }
    // Both calls answer a fixed 1, so the numbers say nothing about how many users remain. The
    // host's life ends with Destroy, not with the last Release.
    EXPECT_EQ(site->AddRef(), 1u);
    EXPECT_EQ(site->Release(), 1u);
  }
  void* out = nullptr;
  // E_NOTIMPL, not E_NOINTERFACE: the frame does not look at the id at all, and even IUnknown is
  // refused.
  EXPECT_EQ(InPlaceFrame()->QueryInterface(IID_IUnknown, &out), E_NOTIMPL);
  EXPECT_EQ(InPlaceFrame()->AddRef(), 1u);
  EXPECT_EQ(InPlaceFrame()->Release(), 1u);
}

TEST_F(WebBrowserHostTest, EverySlotAnswersItsTableResult) {
  // The outputs start with values that the expected result would change: null where a pointer is
  // to be filled in, 1 where null is to be written. `count` starts at 77 because its slot is
  // expected to leave it alone.
  HWND window = nullptr;
  IMoniker* moniker = nullptr;
  IOleContainer* container = (IOleContainer*) 1;
  RECT rect = {0, 0, 10, 10};
  BORDERWIDTHS widths = {};
  OLEMENUGROUPWIDTHS groups = {};
  SIZE size = {1, 1};
  LPOLESTR path = nullptr;
  IDropTarget* drop = nullptr;
  IDataObject* data = (IDataObject*) 1;
  LPWSTR translated = (LPWSTR) 1;
  UINT count = 77;
  ITypeInfo* info = nullptr;
  // The calls are stored as functions that capture the variables above by reference. None runs
  // until the loop after the table, so the checks on the outputs have to follow that loop.
  const struct {
    const char* mName;
    std::function<HRESULT()> mCall;
    HRESULT mExpected;
  } slots[] = {
      {"SaveObject", [&] { return ClientSite()->SaveObject(); }, E_NOTIMPL},
      {"GetMoniker", [&] { return ClientSite()->GetMoniker(0, 0, &moniker); }, E_NOTIMPL},
      {"GetContainer", [&] { return ClientSite()->GetContainer(&container); }, E_NOINTERFACE},
      {"ShowObject", [&] { return ClientSite()->ShowObject(); }, S_OK},
      {"OnShowWindow", [&] { return ClientSite()->OnShowWindow(TRUE); }, E_NOTIMPL},
      {"RequestNewObjectLayout", [&] { return ClientSite()->RequestNewObjectLayout(); }, E_NOTIMPL},
      {"Site GetWindow", [&] { return InPlaceSite()->GetWindow(&window); }, S_OK},
      {"Site ContextSensitiveHelp", [&] { return InPlaceSite()->ContextSensitiveHelp(TRUE); }, E_NOTIMPL},
      {"CanInPlaceActivate", [&] { return InPlaceSite()->CanInPlaceActivate(); }, S_OK},
      {"OnInPlaceActivate", [&] { return InPlaceSite()->OnInPlaceActivate(); }, S_OK},
      {"OnUIActivate", [&] { return InPlaceSite()->OnUIActivate(); }, S_OK},
      {"Scroll", [&] { return InPlaceSite()->Scroll(size); }, E_NOTIMPL},
      {"OnUIDeactivate", [&] { return InPlaceSite()->OnUIDeactivate(FALSE); }, S_OK},
      {"OnInPlaceDeactivate", [&] { return InPlaceSite()->OnInPlaceDeactivate(); }, S_OK},
      {"DiscardUndoState", [&] { return InPlaceSite()->DiscardUndoState(); }, E_NOTIMPL},
      {"DeactivateAndUndo", [&] { return InPlaceSite()->DeactivateAndUndo(); }, E_NOTIMPL},
      {"OnPosRectChange", [&] { return InPlaceSite()->OnPosRectChange(&rect); }, S_OK},
      {"Frame GetWindow", [&] { return InPlaceFrame()->GetWindow(&window); }, S_OK},
      {"Frame ContextSensitiveHelp", [&] { return InPlaceFrame()->ContextSensitiveHelp(TRUE); }, E_NOTIMPL},
      {"GetBorder", [&] { return InPlaceFrame()->GetBorder(&rect); }, E_NOTIMPL},
      {"RequestBorderSpace", [&] { return InPlaceFrame()->RequestBorderSpace(&widths); }, E_NOTIMPL},
      {"SetBorderSpace", [&] { return InPlaceFrame()->SetBorderSpace(&widths); }, E_NOTIMPL},
      {"SetActiveObject", [&] { return InPlaceFrame()->SetActiveObject(nullptr, nullptr); }, S_OK},
      {"InsertMenus", [&] { return InPlaceFrame()->InsertMenus(nullptr, &groups); }, E_NOTIMPL},
      {"SetMenu", [&] { return InPlaceFrame()->SetMenu(nullptr, nullptr, nullptr); }, S_OK},
      {"RemoveMenus", [&] { return InPlaceFrame()->RemoveMenus(nullptr); }, E_NOTIMPL},
      {"SetStatusText", [&] { return InPlaceFrame()->SetStatusText(L"x"); }, S_OK},
      {"Frame EnableModeless", [&] { return InPlaceFrame()->EnableModeless(TRUE); }, S_OK},
      {"Frame TranslateAccelerator", [&] { return InPlaceFrame()->TranslateAccelerator(nullptr, 0); }, E_NOTIMPL},
      {"ShowUI", [&] { return UIHandler()->ShowUI(0, nullptr, nullptr, nullptr, nullptr); }, S_OK},
      {"HideUI", [&] { return UIHandler()->HideUI(); }, S_OK},
      {"UpdateUI", [&] { return UIHandler()->UpdateUI(); }, S_OK},
      {"UI EnableModeless", [&] { return UIHandler()->EnableModeless(TRUE); }, S_OK},
      {"OnDocWindowActivate", [&] { return UIHandler()->OnDocWindowActivate(TRUE); }, S_OK},
      {"OnFrameWindowActivate", [&] { return UIHandler()->OnFrameWindowActivate(TRUE); }, S_OK},
      {"ResizeBorder", [&] { return UIHandler()->ResizeBorder(&rect, nullptr, TRUE); }, S_OK},
      {"GetOptionKeyPath", [&] { return UIHandler()->GetOptionKeyPath(&path, 0); }, S_FALSE},
      {"GetDropTarget", [&] { return UIHandler()->GetDropTarget(nullptr, &drop); }, S_FALSE},
      {"TranslateUrl", [&] { return UIHandler()->TranslateUrl(0, (LPWSTR) L"http://a/", &translated); }, S_FALSE},
      {"FilterDataObject", [&] { return UIHandler()->FilterDataObject(nullptr, &data); }, S_FALSE},
      {"External GetTypeInfoCount", [&] { return External()->GetTypeInfoCount(&count); }, S_FALSE},
      {"External GetTypeInfo", [&] { return External()->GetTypeInfo(0, 0, &info); }, S_FALSE},
      {"Events GetTypeInfoCount", [&] { return Events()->GetTypeInfoCount(&count); }, S_FALSE},
      {"Events GetTypeInfo", [&] { return Events()->GetTypeInfo(0, 0, &info); }, S_FALSE},
      {"Events GetIDsOfNames", [&] { return Events()->GetIDsOfNames(IID_NULL, nullptr, 0, 0, nullptr); }, S_FALSE},
      {"QueryStatus", [&] { return CommandTarget()->QueryStatus(nullptr, 0, nullptr, nullptr); }, S_FALSE},
  };
  // Calls every slot once, in table order, and names the failing one in the message.
  for (const auto& slot : slots) EXPECT_EQ(slot.mCall(), slot.mExpected) << slot.mName;
  // Both GetWindow slots write to this variable. The frame's runs later, so its answer is the one
  // compared here.
  EXPECT_EQ(window, mChild);
  // E_NOINTERFACE alone is not enough: a caller may look at the pointer without reading the
  // result, so it has to be cleared.
  EXPECT_EQ(container, nullptr);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(translated, nullptr);
  EXPECT_EQ(count, 77u) << "the count is not written";

  IOleInPlaceFrame* frame = nullptr;
  IOleInPlaceUIWindow* document = (IOleInPlaceUIWindow*) 1;
  // Eight different numbers, so that a write to either rectangle could be seen.
  RECT position = {1, 2, 3, 4}, clip = {5, 6, 7, 8};
  OLEINPLACEFRAMEINFO frameInfo = {};
  // The caller fills in `cb`, as is usual for this structure. The fields after it get values
  // opposite to the expected ones, so each check proves a write.
  frameInfo.cb = sizeof(frameInfo);
  frameInfo.fMDIApp = TRUE;
  frameInfo.haccel = (HACCEL) 1;
  frameInfo.cAccelEntries = 9;
  EXPECT_EQ(InPlaceSite()->GetWindowContext(&frame, &document, &position, &clip, &frameInfo), S_OK);
  // The pointer is the frame field inside the host itself, with no separate object behind it. It
  // is valid for as long as the host is.
  EXPECT_EQ(frame, InPlaceFrame());
  EXPECT_EQ(document, nullptr);
  EXPECT_FALSE(frameInfo.fMDIApp);
  // The frame window is the host's own window, not the top-level one, and no accelerator table is
  // offered.
  EXPECT_EQ(frameInfo.hwndFrame, mChild);
  EXPECT_EQ(frameInfo.haccel, nullptr);
  EXPECT_EQ(frameInfo.cAccelEntries, 0u);
  EXPECT_EQ(position.left, 1) << "the rectangles are not written";
  EXPECT_EQ(clip.right, 7);

  IDispatch* external = nullptr;
  EXPECT_EQ(UIHandler()->GetExternal(&external), S_OK);
  EXPECT_EQ(external, External());
}

// Each switch starts set and changes only its own answer.
TEST_F(WebBrowserHostTest, SwitchesChangeHostInfoMenusAmbientAndMessageBoxes) {
  // Asks for the host info anew at each call and returns only the flags. The size of 20 is five
  // fields of four bytes, which is the structure with 32-bit pointers.
  auto flags = [&] {
    DOCHOSTUIINFO info = {};
    info.pchHostCss = (OLECHAR*) 1;
    EXPECT_EQ(UIHandler()->GetHostInfo(&info), S_OK);
    EXPECT_EQ(info.cbSize, 20u);
    EXPECT_EQ(info.dwDoubleClick, (DWORD) DOCHOSTUIDBLCLK_DEFAULT);
    EXPECT_EQ(info.pchHostCss, (OLECHAR*) 1) << "the style sheet fields are not written";
    return info.dwFlags;
  };
  // S_FALSE leaves the menu to the browser; S_OK tells it that the host has dealt with the click,
  // so no menu appears.
  auto menu = [&] { return UIHandler()->ShowContextMenu(CONTEXT_MENU_DEFAULT, nullptr, nullptr, nullptr); };
  // The browser asks for this ambient value through the same Invoke that serves the page's calls,
  // so it goes to External and not to Events.
  auto download = [&] {
    VARIANT v;
    ::VariantInit(&v);
    EXPECT_EQ(Call(DISPID_AMBIENT_DLCONTROL, {}, &v), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    return v.lVal;
  };
  // A null group stands for the standard OLE commands, the group in which the browser asks about
  // message boxes.
  auto message = [&] { return CommandTarget()->Exec(nullptr, OLECMDID_SHOWMESSAGE, 0, nullptr, nullptr); };

  // The four answers with every switch set. They are the base for the single changes that follow.
  EXPECT_EQ(flags(), 4u);
  EXPECT_EQ(menu(), S_FALSE);
  EXPECT_EQ(download(), 0x430);
  // Not supported (0x80040100), not an unknown group (0x80040104): the
  // browser then shows the page's message box itself.
  EXPECT_EQ(message(), OLECMDERR_E_NOTSUPPORTED);

  // An unknown letter and a capital one change nothing: the letters are compared exactly, and no
  // error is reported.
  WebBrowserHost::ClearSwitch(mHost, L'x');
  WebBrowserHost::ClearSwitch(mHost, L'S');
  EXPECT_EQ(flags(), 4u);
  WebBrowserHost::ClearSwitch(mHost, L's');
  // 4 + 8 = 12: clearing `s` adds one flag and keeps the one that was there.
  EXPECT_EQ(flags(), 12u);
  EXPECT_EQ(menu(), S_FALSE);
  WebBrowserHost::ClearSwitch(mHost, L'c');
  EXPECT_EQ(menu(), S_OK);
  // Checked after `s` and `c` were cleared, to show that neither of them touches the download
  // value.
  EXPECT_EQ(download(), 0x430);
  WebBrowserHost::ClearSwitch(mHost, L'a');
  // 0x430 + 0x200 = 0x630: the bits for what is loaded stay, and the one that stops plug-ins from
  // running is added.
  EXPECT_EQ(download(), 0x630);
  EXPECT_EQ(message(), OLECMDERR_E_NOTSUPPORTED);
  WebBrowserHost::ClearSwitch(mHost, L'm');
  // S_OK claims the message box as shown by the host, so the browser shows none and the page's
  // alert returns at once.
  EXPECT_EQ(message(), S_OK);

  // Script errors never show a dialog; every other command is the browser's.
  VARIANT out;
  ::VariantInit(&out);
  // The result and `out` say different things: S_OK means that the host has dealt with the error,
  // and VARIANT_TRUE in `out` tells the browser to go on running the page's scripts.
  EXPECT_EQ(CommandTarget()->Exec(&CLSID_NULL, OLECMDID_SHOWSCRIPTERROR, 0, nullptr, &out), S_OK);
  EXPECT_EQ(out.vt, VT_BOOL);
  EXPECT_EQ(out.boolVal, VARIANT_TRUE);
  EXPECT_EQ(CommandTarget()->Exec(nullptr, OLECMDID_PRINT, 0, nullptr, nullptr), OLECMDERR_E_NOTSUPPORTED);
}

TEST_F(WebBrowserHostTest, AcceleratorsSwallowBackspaceAndSideArrowsOnly) {
  // S_OK means that the host has taken the key, so the browser does nothing with it; S_FALSE lets
  // the browser act. Only WM_KEYDOWN is taken: the same Backspace passes as WM_KEYUP or WM_CHAR,
  // and Left passes as WM_SYSKEYDOWN, which is how it arrives with Alt held.
  const struct {
    UINT mMessage;
    WPARAM mKey;
    HRESULT mExpected;
  } keys[] = {{WM_KEYDOWN, VK_BACK, S_OK},     {WM_KEYDOWN, VK_LEFT, S_OK},    {WM_KEYDOWN, VK_RIGHT, S_OK},
              {WM_KEYDOWN, VK_TAB, S_FALSE},   {WM_KEYDOWN, VK_DELETE, S_FALSE}, {WM_KEYDOWN, VK_UP, S_FALSE},
              {WM_KEYDOWN, 'A', S_FALSE},      {WM_KEYUP, VK_BACK, S_FALSE},   {WM_CHAR, VK_BACK, S_FALSE},
              {WM_SYSKEYDOWN, VK_LEFT, S_FALSE}};
  for (const auto& key : keys) {
    MSG msg = {mChild, key.mMessage, key.mKey, 0, 0, {0, 0}};
    EXPECT_EQ(UIHandler()->TranslateAccelerator(&msg, nullptr, 0), key.mExpected)
        << "message " << key.mMessage << " key " << key.mKey;
  }
}

TEST_F(WebBrowserHostTest, ExternalNamesAreExactAndOnlyTheFirstIsRead) {
  // A name that is found gives S_FALSE, not S_OK, with its id written. A caller has to test for
  // failure and not compare with S_OK. The -7 is what the ids are set to beforehand, so it shows
  // that an unknown name leaves them unwritten.
  const struct {
    const wchar_t* mName;
    HRESULT mExpected;
    DISPID mId;
  } names[] = {{L"ismc", S_FALSE, 8003},       {L"getNewMsg", S_FALSE, 8000}, {L"getGsName", S_FALSE, 8001},
               {L"consoleMsg", S_FALSE, 8002}, {L"ISMC", DISP_E_UNKNOWNNAME, -7}, {L"getnewmsg", DISP_E_UNKNOWNNAME, -7},
               {L"ismc ", DISP_E_UNKNOWNNAME, -7}, {L"", DISP_E_UNKNOWNNAME, -7}, {L"alert", DISP_E_UNKNOWNNAME, -7}};
  for (const auto& entry : names) {
    // The second name is a valid one on purpose: if it were looked up, its id would turn from -7
    // into 8003.
    LPOLESTR request[2] = {(LPOLESTR) entry.mName, (LPOLESTR) L"ismc"};
    DISPID ids[2] = {-7, -7};
    EXPECT_EQ(External()->GetIDsOfNames(IID_NULL, request, 2, 0, ids), entry.mExpected);
    EXPECT_EQ(ids[0], entry.mId);
    EXPECT_EQ(ids[1], -7) << "only the first name is looked up";
  }
}

// Calls of `window.external` with each argument shape, and the messages
// they send to the top-level window (not to the host's own window).
TEST_F(WebBrowserHostTest, ExternalCallsSendTheirMessagesToTheTopLevelWindow) {
  // Starts as an empty variant, so the type and value checked below must have been written by the
  // call.
  VARIANT result;
  ::VariantInit(&result);
  EXPECT_EQ(Call(8003, {}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_BOOL);
  EXPECT_EQ(result.boolVal, VARIANT_TRUE);
  // Without a place for the answer, the two ids that return a value fail; the others send a
  // message and accept a null result.
  EXPECT_EQ(Call(8003, {}, nullptr), E_UNEXPECTED);
  EXPECT_EQ(Call(DISPID_AMBIENT_DLCONTROL, {}, nullptr), E_UNEXPECTED);

  // This id takes no arguments and returns nothing; its whole effect is the one 0x4C8 checked
  // below.
  EXPECT_EQ(Call(8000, {}, nullptr), S_OK);
  VARIANT name = Text(L"Server 7"), text = Text(L"hello page");
  EXPECT_EQ(Call(8001, {name}, nullptr), S_OK);
  EXPECT_EQ(Call(8002, {text}, nullptr), S_OK);
  // Arguments arrive last first: the first argument is the last element.
  EXPECT_EQ(Call(8002, {Number(3), text}, nullptr), S_OK);
  // The page's first argument here is the number, since it stands last. The text in front of it is
  // not used instead, and the call sends nothing.
  EXPECT_EQ(Call(8002, {text, Number(3)}, nullptr), DISP_E_TYPEMISMATCH);
  // A missing argument and one of the wrong type give different errors, E_UNEXPECTED and
  // DISP_E_TYPEMISMATCH.
  EXPECT_EQ(Call(8001, {}, nullptr), E_UNEXPECTED);
  EXPECT_EQ(Call(8002, {}, nullptr), E_UNEXPECTED);
  EXPECT_EQ(Call(8002, {Number(5)}, nullptr), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(Call(8001, {Number(5)}, nullptr), DISP_E_TYPEMISMATCH);
  // The ids just below and above the range 8000 to 8003, together with 0, -1 and the neighbour of
  // the ambient id, so that an inexact range check would show.
  for (DISPID other : {0, 7999, 8004, -1, -5513})
    EXPECT_EQ(Call(other, {}, &result), DISP_E_PARAMNOTOPTIONAL) << other;

  // Read after all the calls, so the sizes also count what the failed ones sent: one name and two
  // texts came from three good calls, and the failures added none.
  auto newMessages = mTop.Of(0x4C8), names = mTop.Of(0x4C9), logs = mTop.Of(0x4CA);
  ASSERT_EQ(newMessages.size(), 1u);
  EXPECT_EQ(newMessages[0].mWindow, mTop.Handle());
  EXPECT_EQ(newMessages[0].mWParam, 0u);
  EXPECT_EQ(newMessages[0].mLParam, 0);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].mWindow, mTop.Handle());
  EXPECT_EQ(names[0].mText, L"Server 7");
  // The two text messages differ in lParam as well as in number: 1 with a name, 0 with a console
  // text.
  EXPECT_EQ(names[0].mLParam, 1);
  // The window gets the very pointer that the page's call carried. It is valid only during the
  // call, so a receiver that wants to keep the text has to copy it, as the recorder does. The
  // strings are freed below, after this comparison.
  EXPECT_EQ(names[0].mWParam, (WPARAM) name.bstrVal) << "the caller's string is passed as it is";
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0].mText, L"hello page");
  EXPECT_EQ(logs[0].mLParam, 0);
  ::SysFreeString(name.bstrVal);
  ::SysFreeString(text.bstrVal);
}

TEST_F(WebBrowserHostTest, EventSinkTurnsItsDispidsIntoMessagesToTheWebWindow) {
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  // Five of these ids are turned into messages; the other five are accepted with S_OK and dropped.
  // No event here has arguments, so the sink has to manage without reading them.
  for (DISPID id : {DISPID_BEFORENAVIGATE2, DISPID_NAVIGATECOMPLETE2, DISPID_DOCUMENTCOMPLETE, DISPID_NAVIGATEERROR,
                    290, DISPID_STATUSTEXTCHANGE, DISPID_PROGRESSCHANGE, DISPID_TITLECHANGE, 291, 0})
    EXPECT_EQ(Events()->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK) << id;
  std::vector<UINT> sent;
  for (const auto& entry : mTop.mEntries) {
    // WM_USER + 200 is 0x4C8, the lowest number the bridge and the sink use. Lower ones can come
    // from the control's own set-up and say nothing about the sink.
    if (entry.mMessage < WM_USER + 200) continue;
    EXPECT_EQ(entry.mWindow, mChild);
    EXPECT_EQ(entry.mWParam, 0u);
    EXPECT_EQ(entry.mLParam, 0);
    sent.push_back(entry.mMessage);
  }
  // The numbers are WM_USER plus the id, as in 0x400 + 271 = 0x50F, and they come in the order of
  // the calls above. 290 was called after 271, so 0x522 is last.
  EXPECT_EQ(sent, (std::vector<UINT>{0x4FA, 0x4FC, 0x503, 0x50F, 0x522}));
}

TEST_F(WebBrowserHostTest, OperationsWithoutAHostOrDocumentFailSoftly) {
  // Both buffers begin with a visible character, so an emptied text can be told from an untouched
  // one.
  wchar_t url[WebBrowserHost::_URL_BUFFER] = L"x";
  wchar_t params[WebBrowserHost::_PARAMS_BUFFER] = L"x";
  // -1 tells a missing host apart from the 0 of a navigation that was started.
  EXPECT_EQ(WebBrowserHost::Navigate(nullptr, L"http://127.0.0.1/"), -1);
  EXPECT_FALSE(WebBrowserHost::IsReady(nullptr));
  EXPECT_FALSE(WebBrowserHost::GetLocationURL(nullptr, url));
  EXPECT_EQ(WebBrowserHost::GetActiveObject(nullptr), nullptr);
  // Even without a host the text is ended at its first character, so a caller can go on to split
  // it and gets no pairs.
  WebBrowserHost::ReadParams(nullptr, L"param", params);
  EXPECT_EQ(params[0], 0);
  // A host whose control has no document yet reads nothing.
  params[0] = L'x';
  WebBrowserHost::ReadParams(mHost, L"param", params);
  EXPECT_EQ(params[0], 0);
  EXPECT_FALSE(WebBrowserHost::IsReady(mHost));
  // The active object exists before any document does. The pointer comes with a reference that
  // belongs to the caller, hence the Release.
  IOleInPlaceActiveObject* active = WebBrowserHost::GetActiveObject(mHost);
  ASSERT_NE(active, nullptr);
  active->Release();
}

// A class whose factory makes nothing: no host, a logged reason, and a web
// window that works without a browser.
class RefusingFactory : public IClassFactory {
 public:
  // Hands out `this` without counting, since the object lives on the test's stack and is not to be
  // deleted by a Release.
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    *out = (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) ? this : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // The pointer is cleared along with the error, as COM asks, so no caller can pick up a stale
  // one.
  STDMETHODIMP CreateInstance(IUnknown*, REFIID, void** out) override {
    *out = nullptr;
    return E_OUTOFMEMORY;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

// Runs without the fixture, because its engine would supply a working control. The factory takes
// the place of the WebBrowser class in this process, and everything up to the last line happens
// while it is registered.
TEST(WebBrowserHostCreation, NoControlGivesNoHostAndAPlainWebWindow) {
  ::OleInitialize(nullptr);
  RefusingFactory factory;
  DWORD cookie = 0;
  // The factory has to outlive this registration, so it is declared first and revoked by the
  // cookie at the end. Left in place, it would make later tests in the same process fail to get a
  // browser.
  ASSERT_EQ(::CoRegisterClassObject(CLSID_WebBrowser, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  // Starts listening before Create, so that the reason logged there is caught.
  LogCapture log;
  MessageRecorder top;
  EXPECT_EQ(WebBrowserHost::Create(top.Handle()), nullptr);
  EXPECT_EQ(log.Count(L"[WB] No browser control for window"), 1u);
  EXPECT_EQ(log.Count(L"[WB] No browser control for window", 2), 1u);

  // The constructor meets the same refusal but still makes its window. From here on `mHost` is
  // null, and each method has to cope with that.
  WebWindow page(WebWindow::_KIND_CHILD, top.Handle(), 0, 0, 200, 100);
  ASSERT_NE(page.mHandle, nullptr);
  EXPECT_EQ(page.mHost, nullptr);
  EXPECT_EQ(page.mActiveObject, nullptr);
  EXPECT_EQ(page.GetURL(), String());
  EXPECT_FALSE(page.IsDocumentReady());
  Array<PageParam> params;
  page.ReadFormParams(L"param", params);
  EXPECT_EQ(params.Length(), 0u);
  // These two have nothing to return or check. The test is that they come back without touching
  // the missing host.
  page.Reload();
  page.ResizeBrowser(10, 10);
  // Every message goes to the default procedure: a close is not passed on.
  ::SendMessageW(page.mHandle, WM_CLOSE, 0, 0);
  // The recorder keeps each WM_CLOSE it receives, so an empty list proves that the page's parent
  // was not told.
  EXPECT_TRUE(top.Of(WM_CLOSE).empty());
  page.Destroy();
  ::CoRevokeClassObject(cookie);
}

// Wine's own control: it creates, accepts the site and activates in place;
// every navigation ends in NavigateError, and teardown closes it cleanly.
TEST(WineWebBrowser, CreatesActivatesReportsNavigateErrorAndTearsDown) {
  ::OleInitialize(nullptr);
  // The journal outlives single tests and may hold lines from earlier ones. The last check needs
  // it empty, and no PageEngineScope is used here that would clear it.
  PageEngine::ClearJournal();
  PageSite site;
  // The page exists and could be served, so the error awaited below is not caused by a missing
  // address.
  site.Set("/", "<html><title>t</title><body>b</body></html>");
  MessageRecorder top;
  HWND child = top.MakeChild();
  WebBrowserHost* host = WebBrowserHost::Create(child);
  ASSERT_NE(host, nullptr) << "Wine's WebBrowser control did not embed";
  EXPECT_EQ(WebBrowserHost::Navigate(host, site.Url("/").c_str()), 0);
  // Twice the usual wait, since this control does its own start-up work. A timeout fails this
  // check but lets the rest run, so the host is still destroyed.
  EXPECT_TRUE(PumpUntil([&] { return !top.Of(0x50F).empty(); }, 20000)) << "no NavigateError";
  EXPECT_FALSE(WebBrowserHost::IsReady(host));
  wchar_t params[WebBrowserHost::_PARAMS_BUFFER];
  WebBrowserHost::ReadParams(host, L"param", params);
  EXPECT_EQ(params[0], 0);
  IOleInPlaceActiveObject* active = WebBrowserHost::GetActiveObject(host);
  // Unlike with the page engine, a null active object is accepted here. A pointer that was given
  // is released before the host goes.
  if (active) active->Release();
  WebBrowserHost::Destroy(host);
  // Lets messages that were still queued at the time of Destroy arrive, so that a late call into
  // the destroyed host would happen inside this test.
  Pump(100);
  EXPECT_TRUE(PageEngine::Journal().empty()) << "the stand-in answered in place of Wine's control";
}

}  // namespace
