// Frame windows with real windows on the test display: creation and the
// window table, painting read back as pixels (from the window's DC, and
// from the screen for the layered kind, which only the compositor shows),
// real mouse input, the widgets and the standard controls. Screenshots of
// one window of each kind go to the build's test output folder.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <windows.h>
#include <commctrl.h>

#include "Launcher/Windows/FrameWindow.h"
#include "Launcher/Graphics/MemoryImage.h"
#include "Launcher/App/QarnoLauncherApp.h"
#include "Support/WindowPixels.h"

using namespace Qarno;
using QarnoTest::Pixels;

namespace {

// Where the windows go: clear of the other test programs' windows.
const int _X = 720;
const int _Y = 420;

// An encoded PNG fixture as the Buffer the frame window is given.
struct Png {
  explicit Png(const Pixels& p) {
    std::string bytes = QarnoTest::EncodePng(p);
    buffer.Assign(bytes.data(), (_dword) bytes.size(), true);
  }
  // A solid colour, given as 0xAARRGGBB: 0xFF00FF00 is opaque green and 0x8000FF00 the same green
  // at about half alpha.
  Png(int w, int h, uint32_t argb) : Png(Pixels::Make(w, h, [argb](int, int) { return argb; })) {}
  // Lets a Png stand wherever a function takes a const Buffer&. The reference is to the member, so
  // it is valid only as long as the Png lives.
  operator const Buffer&() const { return buffer; }
  Buffer buffer;
};

// The arguments of one sButtonHook call, kept together so that a test can check both how many
// clicks came and what each one carried.
struct Click {
  _dword kind;
  _dword data;
  FrameWindow* frame;
};
// The hook is a free function without a context argument, so its record has to live at file scope.
// SetUp empties it, or clicks of an earlier test would be counted.
std::vector<Click> sClicks;
void RecordClick(_dword kind, _dword data, FrameWindow* frame) { sClicks.push_back({kind, data, frame}); }

std::vector<FrameMessage> sMessages;
UINT sHandled = 0;  // the message the hook keeps
// Stores a copy of the message, so the record stays readable after the call that delivered it.
// Returning true tells the frame window that the message is dealt with; while sHandled is 0 that
// happens only for WM_NULL.
bool RecordMessage(FrameMessage* m) {
  sMessages.push_back(*m);
  return m->mMessage == sHandled;
}

int sCreated = 0, sDestroyed = 0;
bool sCreatedAnswer = true;
// The count goes up before the answer is read, so a refused creation is counted as well.
bool OnCreated() { return ++sCreated, sCreatedAnswer; }
void OnDestroyed() { ++sDestroyed; }

// Left, top, right, bottom, not a width and height: Rect(50, 30, 250, 70) is 200 by 40.
RECT Rect(int l, int t, int r, int b) { return RECT{l, t, r, b}; }

// Gives each test a new app object, which holds the window table, and resets the file-scope
// records. Frame windows come from Make, become visible with Show, and are then driven by real
// mouse input or by messages sent straight to them.
class FrameWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    sClicks.clear();
    sMessages.clear();
    sHandled = 0;
    sCreated = sDestroyed = 0;
    sCreatedAnswer = true;
    mApp.reset(new QarnoLauncherApp);
  }
  // The hooks go first, so that messages sent while windows are being destroyed no longer reach
  // the recorders. The app goes next and takes the frame windows in its table with it; the plain
  // windows follow.
  void TearDown() override {
    FrameWindow::sMessageHook = nullptr;
    FrameWindow::sButtonHook = nullptr;
    mApp.reset();
    QarnoTest::Pump(10);
    for (HWND w : mOthers) ::DestroyWindow(w);
    QarnoTest::Pump(10);
  }
  // A created frame window in its slot; not shown.
  FrameWindow* Make(_dword slot, int kind, int w = 240, int h = 160, int x = _X, int y = _Y) {
    FrameWindow* frame = new FrameWindow(slot);
    // EXPECT rather than ASSERT, because the fatal kind can only be used in a function returning
    // void.
    EXPECT_TRUE(frame->Create(L"frame", x, y, w, h, kind));
    // The app deletes the frames in its table, so only a frame that did not get into its slot is
    // owned here. Owning both kinds would delete a frame twice.
    if (mApp->GetWindow(slot) != frame) mOwned.emplace_back(frame);
    return frame;
  }
  // UpdateWindow has a pending paint done at once instead of when the queue runs dry, and the pump
  // then handles what showing and activating the window has queued. Tests read pixels only after
  // this.
  void Show(FrameWindow* frame) {
    ::ShowWindow(frame->mHandle, SW_SHOW);
    ::SetForegroundWindow(frame->mHandle);
    ::UpdateWindow(frame->mHandle);
    QarnoTest::Pump(60);
  }
  // A plain window of one colour, e.g. behind a layered window.
  HWND Backdrop(const RECT& r, COLORREF color) {
    // A class name can be registered only once per process, and the tests share the process, so
    // the result is remembered across fixtures.
    static bool registered = false;
    if (!registered) {
      WNDCLASSW wc = {};
      // The default procedure erases the window with the class brush, which is all it takes to
      // show one flat colour.
      wc.lpfnWndProc = ::DefWindowProcW;
      wc.hInstance = ::GetModuleHandleW(nullptr);
      wc.lpszClassName = L"Qarno Test Backdrop";
      registered = ::RegisterClassW(&wc) != 0;
    }
    HWND w = ::CreateWindowExW(0, L"Qarno Test Backdrop", L"backdrop", WS_POPUP, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SetClassLongPtrW(w, GCLP_HBRBACKGROUND, (LONG_PTR) ::CreateSolidBrush(color));
    ::ShowWindow(w, SW_SHOWNOACTIVATE);
    ::UpdateWindow(w);
    mOthers.push_back(w);
    QarnoTest::Pump(30);
    return w;
  }
  // x and y count from the window's top left corner, while WM_NCHITTEST wants screen coordinates:
  // x = 20 in a window at 720 is sent as 740. The message goes straight to the window procedure,
  // so the answer does not depend on where the mouse is.
  static LRESULT HitTest(FrameWindow* frame, int x, int y) {
    RECT r;
    ::GetWindowRect(frame->mHandle, &r);
    return ::SendMessageW(frame->mHandle, WM_NCHITTEST, 0, MAKELPARAM(r.left + x, r.top + y));
  }
  static POINT Screen(FrameWindow* frame, int x, int y) {
    POINT p = {x, y};
    ::ClientToScreen(frame->mHandle, &p);
    return p;
  }
  // Takes client coordinates, the same ones the widgets' rectangles are given in.
  static void MouseTo(FrameWindow* frame, int x, int y) {
    POINT p = Screen(frame, x, y);
    QarnoTest::MouseTo(p.x, p.y);
  }

  // Declared first so that it is destroyed last: GDI+ has to be running while the frame windows
  // held by the members below delete their images.
  QarnoTest::GdiplusSession mGdiplus;
  std::unique_ptr<QarnoLauncherApp> mApp;
  std::vector<std::unique_ptr<FrameWindow>> mOwned;  // those not in a slot
  std::vector<HWND> mOthers;
};

// Columns of distinct colours: red = column, blue = `tag`.
Pixels Stripes(int w, int h, uint32_t tag) {
  // The column number goes into the red byte, so columns are distinct up to a width of 256. Column
  // 100 with tag 0x11 is 0xFF640011; a picture that is shifted or scaled gives itself away by the
  // wrong red.
  return Pixels::Make(w, h, [tag](int x, int) { return 0xFF000000u | ((uint32_t) x << 16) | tag; });
}

}  // namespace

TEST_F(FrameWindows, ClassAndStylesPerKindAndTheWindowTableSlot) {
  // The bits in style must be set and those in noStyle must be clear; other bits are left open,
  // since Windows adds some of its own. exStyle is compared exactly, but only within the two bits
  // masked below.
  struct Case {
    int kind;
    DWORD style, noStyle, exStyle;
  } cases[] = {
      {0, WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0},
      {1, WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0},
      {2, WS_POPUP, WS_SYSMENU | WS_MINIMIZEBOX, WS_EX_TOOLWINDOW},
      {7, 0, WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, 0},
  };
  _dword slot = 0;
  // The cases take slots 0 to 3 in turn, because a slot that is in use is refused.
  for (const Case& c : cases) {
    FrameWindow* frame = Make(slot, c.kind, 200, 100, _X + 10, _Y + 20);
    ASSERT_NE(frame->mHandle, nullptr) << c.kind;
    EXPECT_EQ(mApp->GetWindow(slot), frame);
    EXPECT_EQ(FrameWindow::FromHandle(frame->mHandle), frame);
    EXPECT_EQ(frame->mKind, c.kind);
    EXPECT_EQ(frame->mX, _X + 10);
    EXPECT_EQ(frame->mY, _Y + 20);
    wchar_t name[64];
    ::GetClassNameW(frame->mHandle, name, 64);
    EXPECT_STREQ(name, L"Qarno Frame Window");
    EXPECT_EQ(::GetClassLongW(frame->mHandle, GCL_STYLE), (DWORD) (CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS));
    DWORD style = (DWORD) ::GetWindowLongW(frame->mHandle, GWL_STYLE);
    DWORD exStyle = (DWORD) ::GetWindowLongW(frame->mHandle, GWL_EXSTYLE);
    EXPECT_EQ(style & c.style, c.style) << c.kind;
    EXPECT_EQ(style & c.noStyle, 0u) << c.kind;
    // WS_EX_LAYERED is in the mask although no case has it: kind 0 does not carry it straight
    // after creation. The layered test finds it once the window has been shown.
    EXPECT_EQ(exStyle & (WS_EX_TOOLWINDOW | WS_EX_LAYERED), c.exStyle) << c.kind;
    // A top-level window without an owner, whatever its kind.
    EXPECT_EQ(::GetParent(frame->mHandle), nullptr);
    if (c.kind != 7) {  // an overlapped window gets a caption added
      RECT r;
      ::GetWindowRect(frame->mHandle, &r);
      EXPECT_EQ(r.left, _X + 10);
      EXPECT_EQ(r.bottom - r.top, 100);
    }
    ++slot;
  }
}

TEST_F(FrameWindows, CreationRefusesBadOrTakenSlotsAndARefusingCallback) {
  // Slot 6 is accepted in other tests and 7 is refused, before any window is made.
  FrameWindow high(7);
  EXPECT_FALSE(high.Create(L"x", _X, _Y, 50, 50, 1));
  EXPECT_EQ(high.mHandle, nullptr);

  FrameWindow* first = Make(3, 1);
  FrameWindow second(3);
  EXPECT_FALSE(second.Create(L"x", _X, _Y, 50, 50, 1));
  EXPECT_EQ(second.mHandle, nullptr);
  // The refused attempt must leave the earlier owner of the slot in place.
  EXPECT_EQ(mApp->GetWindow(3), first);
  EXPECT_FALSE(first->Create(L"again", _X, _Y, 50, 50, 1));  // one window per frame window

  // On the heap, unlike the two refused frames above: this one does get into the table although
  // Create returns false, so the app will delete it.
  FrameWindow* refused = new FrameWindow(4);
  refused->mOnCreated = OnCreated;
  sCreatedAnswer = false;
  EXPECT_FALSE(refused->Create(L"x", _X, _Y, 50, 50, 1));
  EXPECT_EQ(sCreated, 1);
  EXPECT_TRUE(::IsWindow(refused->mHandle));  // the window stays, in its slot
  EXPECT_EQ(mApp->GetWindow(4), refused);
}

TEST_F(FrameWindows, TheSettingsTeardownDestroysAndDeletesEveryFrameWindow) {
  FrameWindow* frame = Make(0, 1);
  FrameWindow* splash = Make(6, 0);
  frame->mOnDestroyed = OnDestroyed;
  splash->mOnDestroyed = OnDestroyed;
  // CreateComboBox only returns the control. It joins the frame's list when the caller appends it,
  // as the next line does.
  FrameControl combo = frame->CreateComboBox(0, Rect(0, 0, 80, 100), L"Tahoma", 0, -12, 0, frame->mHandle);
  frame->mComboBoxes.Append(combo);
  // The handles are copied because the frames themselves are deleted by the reset, and reading
  // mHandle afterwards would touch freed memory.
  HWND frameWindow = frame->mHandle, splashWindow = splash->mHandle;
  mApp.reset();
  // One call for each of the two frame windows; the callback runs when the app tears them down.
  EXPECT_EQ(sDestroyed, 2);
  EXPECT_FALSE(::IsWindow(frameWindow));
  EXPECT_FALSE(::IsWindow(splashWindow));
  EXPECT_FALSE(::IsWindow(combo.mControl));
}

// An image without a picture that counts its deletions.
int sImagesDeleted = 0;
// The null stream leaves the object valid but without a picture. Image has a virtual destructor,
// so a delete through the base pointer is counted too.
struct CountedImage : Gdiplus::Image {
  CountedImage() : Gdiplus::Image((IStream*) nullptr) {}
  ~CountedImage() override { ++sImagesDeleted; }
};
// Swaps the image in place and frees the one that was there. A null pointer is fine, as deleting
// it does nothing; mBackground is not set in the test below.
void Counted(Gdiplus::Image*& image) {
  delete image;
  image = new CountedImage;
}

TEST_F(FrameWindows, DeletingAFrameWindowClearsItsSlotAndFreesEveryImage) {
  FrameWindow* frame = Make(2, 2);
  Png image(8, 8, 0xFF00FF00);
  FrameWindow::AddButton(frame, 0, 0, image, image, image, false, Rect(1, 1, 5, 5));
  FrameWindow::AddProgressBar(frame, 0, Rect(0, 0, 20, 8), L"", 0, 8, 0, image, image);
  Counted(frame->mBackground);
  Counted(frame->mButtons[0].mNormal);
  Counted(frame->mButtons[0].mHover);
  Counted(frame->mButtons[0].mPressed);
  Counted(frame->mProgressBars[0].mFilled);
  Counted(frame->mProgressBars[0].mEmpty);
  // Reset after the swaps, so that only what Delete frees is counted: the background, three button
  // images and two bar images make six.
  sImagesDeleted = 0;
  HWND window = frame->mHandle;
  FrameWindow::Delete(frame);
  EXPECT_EQ(mApp->GetWindow(2), nullptr);
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_EQ(sImagesDeleted, 6);  // the progress bar's two included
}

TEST_F(FrameWindows, EveryMessageReachesTheSharedHookFirst) {
  FrameWindow* frame = Make(1, 1);
  // Installed after Make, so the messages of the creation itself are not recorded.
  FrameWindow::sMessageHook = RecordMessage;
  ::SendMessageW(frame->mHandle, WM_USER + 9, 0xBEEF, -3);
  ASSERT_FALSE(sMessages.empty());
  // The last entry is the one just sent, because SendMessage to a window of the same thread calls
  // its procedure directly and returns when it is done. The values differ per parameter, and the
  // negative one shows that the sign survives.
  EXPECT_EQ(sMessages.back().mMessage, (unsigned) WM_USER + 9);
  EXPECT_EQ(sMessages.back().mWParam, 0xBEEFu);
  EXPECT_EQ(sMessages.back().mLParam, -3);
  EXPECT_EQ(sMessages.back().mFrame, frame);

  // A hook that keeps WM_CLOSE keeps the window and the loop.
  sHandled = WM_CLOSE;
  // Left to default handling, WM_CLOSE would destroy the window.
  EXPECT_EQ(::SendMessageW(frame->mHandle, WM_CLOSE, 0, 0), 0);
  EXPECT_TRUE(::IsWindow(frame->mHandle));
  // Pump's result says whether the loop has been told to end; the test of the system close expects
  // true from it.
  EXPECT_FALSE(QarnoTest::Pump(10));
  // Handled hit-tests answer 0, whatever the window would say.
  sHandled = WM_NCHITTEST;
  // Without the hook this point is caption, as the hit-test cases below show for a frame of the
  // same kind.
  EXPECT_EQ(HitTest(frame, 100, 100), 0);
}

TEST_F(FrameWindows, SystemCloseEndsTheLoopAndDestroysTheWindow) {
  FrameWindow* frame = Make(0, 1);
  frame->mOnDestroyed = OnDestroyed;
  Show(frame);
  // Copied first, since the frame's own mHandle is null once the window is gone.
  HWND window = frame->mHandle;
  ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(QarnoTest::Pump(30));
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_EQ(frame->mHandle, nullptr);
  mApp.reset();  // a window that is already gone is not destroyed again
  // Checked after the teardown, so it covers two things: closing through the system menu does not
  // call mOnDestroyed, and neither does the app for a frame that has no window any more.
  EXPECT_EQ(sDestroyed, 0);
}

TEST_F(FrameWindows, AllCaptionButButtonsStrictlyInside) {
  FrameWindow* frame = Make(1, 1);
  Png image(20, 10, 0xFF808080);
  FrameWindow::AddButton(frame, 0, 0, image, image, image, false, Rect(10, 10, 30, 20));
  Show(frame);
  // The button spans 10 to 30 by 10 to 20, and a point on its border line is not part of it. So
  // (10, 15) is caption, where PtInRect would count the left edge as inside, while 11 and 29 are
  // the first and last columns that hit the button.
  struct Case {
    int x, y;
    LRESULT hit;
  } cases[] = {
      {20, 15, HTCLIENT}, {11, 11, HTCLIENT}, {29, 19, HTCLIENT},  // inside
      {10, 15, HTCAPTION}, {30, 15, HTCAPTION}, {20, 10, HTCAPTION}, {20, 20, HTCAPTION},  // edges
      {100, 100, HTCAPTION}, {0, 0, HTCAPTION},
  };
  for (const Case& c : cases) EXPECT_EQ(HitTest(frame, c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST_F(FrameWindows, ButtonsShowHoverAndPressedAndClickOnlyOnDownAndUpInside) {
  FrameWindow* frame = Make(1, 1, 240, 160);
  FrameWindow::sButtonHook = RecordClick;
  Png background(240, 160, 0xFF202020);
  frame->mBackground = LoadImageFromMemory(background, true);
  Png normal(40, 30, 0xFF0000FF), hover(40, 30, 0xFF00FF00), pressed(40, 30, 0xFFFF0000);
  // The 2 and 0x1234 come back in the hook as kind and data. The flag after the images chooses the
  // hand cursor; the second button has it false and shows the arrow.
  FrameWindow::AddButton(frame, 2, 0x1234, normal, hover, pressed, true, Rect(20, 20, 60, 50));
  FrameWindow::AddButton(frame, 1, 0, normal, hover, pressed, false, Rect(100, 20, 140, 50));
  Show(frame);
  // Captures anew on each call, so it sees the state after the latest input. The result is
  // 0xRRGGBB: 0x0000FF is the blue normal image.
  auto colour = [&](int x, int y) { return QarnoTest::CaptureWindow(frame->mHandle).Rgb(x, y); };
  EXPECT_EQ(colour(40, 35), 0x0000FFu);
  EXPECT_EQ(colour(200, 100), 0x202020u);

  MouseTo(frame, 40, 35);
  // mState is 0 for normal, 1 for hover and 2 for pressed, and picks which of the three images is
  // drawn.
  EXPECT_EQ(frame->mButtons[0].mState, 1u);
  EXPECT_EQ(colour(40, 35), 0x00FF00u);
  // Comparing handles works because the system cursors are shared: loading the same one again
  // returns the same handle.
  EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_HAND));
  QarnoTest::MouseButton(true);
  EXPECT_EQ(frame->mButtons[0].mState, 2u);
  EXPECT_EQ(colour(40, 35), 0xFF0000u);
  // The press alone reports nothing; the click comes with the release.
  EXPECT_TRUE(sClicks.empty());
  QarnoTest::MouseButton(false);
  ASSERT_EQ(sClicks.size(), 1u);
  EXPECT_EQ(sClicks[0].kind, 2u);
  EXPECT_EQ(sClicks[0].data, 0x1234u);
  EXPECT_EQ(sClicks[0].frame, frame);
  EXPECT_EQ(frame->mButtons[0].mState, 1u);
  EXPECT_EQ(colour(40, 35), 0x00FF00u);

  // The other button: arrow cursor; leaving the first one shows it normal.
  MouseTo(frame, 120, 35);
  EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_ARROW));
  EXPECT_EQ(frame->mButtons[0].mState, 0u);
  EXPECT_EQ(colour(40, 35), 0x0000FFu);
  EXPECT_EQ(colour(120, 35), 0x00FF00u);

  // Pressed on one button and released off it (on the caption, on the
  // other button): no click.
  sClicks.clear();
  // Two aborted clicks. The first is released over the caption at (200, 120), the second over the
  // other button, which was never pressed itself.
  MouseTo(frame, 40, 35);
  QarnoTest::MouseButton(true);
  MouseTo(frame, 200, 120);
  // Leaving the button drops the pressed state at once, before the mouse button is released.
  EXPECT_EQ(frame->mButtons[0].mState, 0u);
  QarnoTest::MouseButton(false);
  MouseTo(frame, 40, 35);
  QarnoTest::MouseButton(true);
  MouseTo(frame, 120, 35);
  QarnoTest::MouseButton(false);
  EXPECT_TRUE(sClicks.empty());
  EXPECT_EQ(frame->mButtons[0].mState, 0u);
  // The mouse still rests on the second button, so it shows hover, but a release there without a
  // press is not a click.
  EXPECT_EQ(frame->mButtons[1].mState, 1u);
}

TEST_F(FrameWindows, DraggingFromAnywhereButAButtonMovesTheWindow) {
  FrameWindow* frame = Make(1, 1, 240, 160);
  FrameWindow::sButtonHook = RecordClick;
  Png image(40, 30, 0xFF0000FF);
  FrameWindow::AddButton(frame, 2, 7, image, image, image, false, Rect(20, 20, 60, 50));
  Show(frame);
  RECT before;
  ::GetWindowRect(frame->mHandle, &before);
  POINT start = Screen(frame, 150, 100);
  QarnoTest::MouseTo(start.x, start.y);
  // The whole drag is queued first: the move loop reads it.
  int screenW = ::GetSystemMetrics(SM_CXSCREEN), screenH = ::GetSystemMetrics(SM_CYSCREEN);
  // The button press on the caption starts the system's own move loop, which keeps control until
  // the release. Sending the steps one by one could leave the test waiting inside that loop for
  // input it has yet to send.
  INPUT in[3] = {};
  for (INPUT& i : in) i.type = INPUT_MOUSE;
  in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[1].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  // Absolute mouse input runs from 0 to 65535 across the primary screen. With a screen 1920 wide
  // and a start at 870, the target 810 becomes 810 * 65536 / 1920 = 27648.
  in[1].mi.dx = (start.x - 60) * 65536 / screenW;
  in[1].mi.dy = (start.y - 40) * 65536 / screenH;
  in[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  ::SendInput(3, in, sizeof(INPUT));
  QarnoTest::Pump(200);
  // The scaling above rounds, so the window's shift is compared with where the cursor really ended
  // up and not with exactly 60 and 40.
  POINT end;
  ::GetCursorPos(&end);
  RECT after;
  ::GetWindowRect(frame->mHandle, &after);
  // Without this, a drag that did nothing would pass, as both differences would be 0.
  EXPECT_NE(end.x, start.x);
  EXPECT_EQ(after.left - before.left, end.x - start.x);
  EXPECT_EQ(after.top - before.top, end.y - start.y);
  EXPECT_TRUE(sClicks.empty());
}

TEST_F(FrameWindows, ImagesThatHoldNoPictureDrawNothingAndTheButtonStillWorks) {
  FrameWindow* frame = Make(1, 2, 200, 100);
  FrameWindow::sButtonHook = RecordClick;
  Png background(200, 100, 0xFF303030), normal(40, 30, 0xFF0000FF);
  Buffer empty, garbage;
  garbage.Assign("not an image at all", 19, true);
  frame->mBackground = LoadImageFromMemory(background, true);
  // The first button can draw only its normal image, the second only its hover and pressed ones,
  // so each missing state can be seen on its own.
  FrameWindow::AddButton(frame, 2, 1, normal, empty, garbage, false, Rect(20, 20, 60, 50));
  FrameWindow::AddButton(frame, 2, 2, garbage, normal, normal, false, Rect(100, 20, 140, 50));
  Show(frame);
  auto colour = [&](int x, int y) { return QarnoTest::CaptureWindow(frame->mHandle).Rgb(x, y); };
  EXPECT_EQ(colour(40, 35), 0x0000FFu);
  EXPECT_EQ(colour(120, 35), 0x303030u);  // undecodable normal image: invisible
  // The hit test goes by the button's rectangle, so a button that draws nothing can still be hit.
  EXPECT_EQ(HitTest(frame, 120, 35), HTCLIENT);

  // The empty hover image shows nothing while the mouse is over the button,
  // the normal image again once it leaves.
  MouseTo(frame, 40, 35);
  EXPECT_EQ(frame->mButtons[0].mState, 1u);
  EXPECT_EQ(colour(40, 35), 0x303030u);
  // Outside both buttons: the first ends at x = 60, the second at x = 140 and y = 50.
  MouseTo(frame, 150, 80);
  EXPECT_EQ(colour(40, 35), 0x0000FFu);

  MouseTo(frame, 120, 35);
  QarnoTest::MouseButton(true);
  QarnoTest::MouseButton(false);
  ASSERT_EQ(sClicks.size(), 1u);
  EXPECT_EQ(sClicks[0].data, 2u);
}

TEST(FrameImages, EmptyAndUndecodableBuffersGiveImagesWithoutAPicture) {
  QarnoTest::GdiplusSession gdiplus;
  Buffer empty, garbage;
  // Starts like a PNG signature and then breaks off, so the data has to fail in decoding and not
  // for being empty.
  garbage.Assign("\x89PNG broken", 11, true);
  // An empty buffer gives null unless the second argument is true, which asks for an image object
  // without a picture instead.
  EXPECT_EQ(LoadImageFromMemory(empty), nullptr);
  std::unique_ptr<Gdiplus::Image> blank(LoadImageFromMemory(empty, true));
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->GetWidth(), 0u);
  EXPECT_EQ(blank->GetHeight(), 0u);
  std::unique_ptr<Gdiplus::Image> bad(LoadImageFromMemory(garbage));
  // Undecodable data gives an object even without the flag, so a null check does not tell whether
  // there is a picture; a width of 0 does.
  ASSERT_NE(bad, nullptr);
  EXPECT_EQ(bad->GetWidth(), 0u);
  Png good(7, 5, 0xFF112233);
  std::unique_ptr<Gdiplus::Image> image(LoadImageFromMemory(good));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 7u);
  EXPECT_EQ(image->GetHeight(), 5u);
}

TEST_F(FrameWindows, ProgressAtOneHalfShowsTheFilledImagesFirstHalfAndTheText) {
  FrameWindow* frame = Make(1, 1, 300, 120);
  // Both images carry the column in red and differ only in blue, so each pixel tells which image
  // it came from and which column of it.
  Png filled(Stripes(200, 40, 0x11)), rest(Stripes(200, 40, 0xEE));
  RECT bar = Rect(50, 30, 250, 70);
  FrameWindow::AddProgressBar(frame, 0, bar, L"", 0xFFFFFF, 12, 2, filled, rest);
  Show(frame);
  EXPECT_TRUE(FrameWindow::SetProgress(frame, 0.5f));  // drawn at once, no paint message
  Pixels p = QarnoTest::CaptureWindow(frame->mHandle);
  // Below the text: columns 0-99 from the filled image, 100-199 from the
  // empty one, each at its own column.
  int wrong = 0;
  for (int y = 20; y < 40; ++y)
    for (int x = 0; x < 200; ++x) {
      // The switch falls exactly at half of 200: column 99 must be 0x630011 and column 100 must be
      // 0x6400EE.
      uint32_t expected = ((uint32_t) x << 16) | (x < 100 ? 0x11u : 0xEEu);
      // Counted instead of checked one by one, so a failure is reported once and not up to 4000
      // times.
      wrong += p.Rgb(bar.left + x, bar.top + y) != expected;
    }
  EXPECT_EQ(wrong, 0);
  // " 50%" in white, right-aligned, at the top.
  RECT text = p.Bounds([](uint32_t rgb) { return (rgb & 0xFF00) > 0x8000; });
  ASSERT_LT(text.left, text.right) << "no text";
  // Together these bounds put the text in the last 60 columns of the bar, ending at most 6 pixels
  // before its right edge. The stripes have no green at all, so strong green can only be text.
  EXPECT_GT(text.left, bar.left + 140);
  EXPECT_LE(text.right, bar.right);
  EXPECT_GE(text.right, bar.right - 6);
  EXPECT_LT(text.bottom, bar.top + 20);
  QarnoTest::SaveScreenshot(p, L"frame-progress-half");
}

TEST_F(FrameWindows, ProgressTextAlignmentAndTheBarWithId0) {
  FrameWindow* frame = Make(1, 1, 300, 200);
  Png filled(200, 30, 0xFF000080), rest(200, 30, 0xFF000040);
  const int tops[] = {10, 60, 110};
  // Added first and so at index 0. SetProgress takes no id and must pass over this bar to the
  // first one with id 0, at index 1.
  FrameWindow::AddProgressBar(frame, 5, Rect(50, 160, 250, 190), L"", 0xFFFFFF, 12, 0, filled, rest);
  // The loop counter serves as the alignment: 0 is left, 1 centred and 2 right.
  for (int a = 0; a < 3; ++a)
    FrameWindow::AddProgressBar(frame, 0, Rect(50, tops[a], 250, tops[a] + 30), L"", 0xFFFFFF, 12, (_dword) a,
                                filled, rest);
  Show(frame);
  EXPECT_TRUE(FrameWindow::SetProgress(frame, 1.0f));
  EXPECT_EQ(frame->mProgressBars[0].mProgress, 0.0f);  // id 5
  EXPECT_EQ(frame->mProgressBars[1].mProgress, 1.0f);  // the first with id 0
  EXPECT_EQ(frame->mProgressBars[2].mProgress, 0.0f);
  // SetProgress reaches only the first bar with id 0, so the other two are set by hand. That draws
  // nothing, hence the explicit repaint that follows.
  for (_dword i = 2; i < 4; ++i) frame->mProgressBars[i].mProgress = 1.0f;
  ::InvalidateRect(frame->mHandle, nullptr, TRUE);
  ::UpdateWindow(frame->mHandle);
  Pixels p = QarnoTest::CaptureWindow(frame->mHandle);
  int centres[3];
  for (int a = 0; a < 3; ++a) {
    // Cuts one bar out of the capture, so the text bounds below count from the bar's own left
    // edge.
    Pixels part = Pixels::Make(200, 30, [&](int x, int y) { return p.At(50 + x, tops[a] + y); });
    RECT text = part.Bounds([](uint32_t rgb) { return (rgb & 0xFF00) > 0x8000; });
    ASSERT_LT(text.left, text.right) << a;
    centres[a] = (text.left + text.right) / 2;
    // Full: every column below the text is the filled image's.
    EXPECT_EQ(part.Rgb(199, 25), 0x000080u) << a;
  }
  // In a bar 200 wide the centre of the text lies near the left end, at about 100, or near the
  // right end.
  EXPECT_LT(centres[0], 40);
  EXPECT_NEAR(centres[1], 100, 8);
  EXPECT_GT(centres[2], 160);

  FrameWindow* none = Make(2, 1);
  FrameWindow::AddProgressBar(none, 3, Rect(0, 0, 50, 10), L"", 0, 8, 0, filled, rest);
  // This window has a bar, but none with id 0, so there is nothing to set.
  EXPECT_FALSE(FrameWindow::SetProgress(none, 0.5f));
  EXPECT_FALSE(FrameWindow::SetProgress(nullptr, 0.5f));
}

TEST_F(FrameWindows, ABarWhoseImagesHoldNoPictureShowsOnlyItsText) {
  FrameWindow* frame = Make(1, 1, 300, 100);
  Buffer empty, garbage;
  garbage.Assign("GIF89a?", 7, true);
  FrameWindow::AddProgressBar(frame, 0, Rect(50, 30, 250, 60), L"", 0xFFFFFF, 12, 1, empty, garbage);
  Show(frame);
  EXPECT_TRUE(FrameWindow::SetProgress(frame, 0.25f));
  Pixels p = QarnoTest::CaptureWindow(frame->mHandle);
  int dark = 0, light = 0;
  for (int y = 30; y < 60; ++y)
    for (int x = 50; x < 250; ++x) (p.Rgb(x, y) == 0 ? dark : light) += 1;
  EXPECT_GT(light, 10);
  // The bar covers 200 * 30 = 6000 pixels. More than 5000 black ones leave fewer than 1000 for the
  // text, so neither image has painted anything.
  EXPECT_GT(dark, 5000);
}

TEST_F(FrameWindows, LabelsDrawTheirTextAlignedAndWrappedInTheirColour) {
  FrameWindow* frame = Make(1, 1, 300, 220);
  Png background(300, 220, 0xFF000000);
  frame->mBackground = LoadImageFromMemory(background, true);
  const int tops[] = {10, 50, 90};
  // The counter is both the label's id and its alignment, 0 to 2, which lets the id select one
  // label below.
  for (int a = 0; a < 3; ++a)
    FrameWindow::AddLabel(frame, (_dword) a, Rect(20, tops[a], 280, tops[a] + 30), L"Abc", L"DejaVu Sans", 0xFF8000,
                          -16, (_dword) a);
  FrameWindow::AddLabel(frame, 9, Rect(20, 130, 120, 210), L"wrapped words go on lines", L"DejaVu Sans", 0x00FF00,
                        -14, 0);
  // Sets the text the label already has, so the drawing checks below hold for it as for its
  // neighbours. An id no label has is refused.
  EXPECT_TRUE(frame->SetLabelText(1, L"Abc"));
  EXPECT_FALSE(frame->SetLabelText(77, L"none"));
  Show(frame);
  Pixels p = QarnoTest::CaptureWindow(frame->mHandle);
  QarnoTest::SaveScreenshot(p, L"frame-labels");
  int lefts[3], rights[3];
  for (int a = 0; a < 3; ++a) {
    Pixels band = Pixels::Make(300, 30, [&](int x, int y) { return p.At(x, tops[a] + y); });
    // GDI gets the colour with red and blue swapped: orange stays orange.
    RECT r = band.Bounds([](uint32_t rgb) { return (rgb >> 16) > 0xC0 && ((rgb >> 8) & 0xFF) > 0x40 && (rgb & 0xFF) < 0x40; });
    ASSERT_LT(r.left, r.right) << a;
    lefts[a] = r.left;
    rights[a] = r.right;
  }
  // The labels run from 20 to 280: the left one starts within 2 pixels of its edge, the middle one
  // is centred on 150, and the right one ends within 4 pixels of 280.
  EXPECT_LE(lefts[0], 22);
  EXPECT_NEAR((lefts[1] + rights[1]) / 2, 150, 4);
  EXPECT_GE(rights[2], 276);
  Pixels box = Pixels::Make(100, 80, [&](int x, int y) { return p.At(20 + x, 130 + y); });
  RECT wrapped = box.Bounds([](uint32_t rgb) { return ((rgb >> 8) & 0xFF) > 0x80; });
  EXPECT_GT(wrapped.bottom - wrapped.top, 30);  // more than one line
  EXPECT_LE(wrapped.right, 100);
}

// The Wine prefix resolves the default face "黑体" to the one Chinese font
// (tools/wine-fonts.sh), as a Chinese Windows has it, so a label or bar
// without a face must look exactly like one in that font, and not like one
// in a face this system does not have.
TEST_F(FrameWindows, AnEmptyFaceIsTheDefaultFace) {
  FrameWindow* frame = Make(1, 1, 300, 180);
  // The third face is the counter-check: if it drew the same glyphs as the second, the match
  // between the first two would prove nothing.
  const wchar_t* faces[] = {L"", L"WenQuanYi Micro Hei", L"No Such Face"};
  for (int i = 0; i < 3; ++i) {
    // Labels are 30 pixels apart from y = 10 and bars 25 apart from y = 100; the comparisons below
    // use these offsets.
    FrameWindow::AddLabel(frame, 0, Rect(10, 10 + 30 * i, 290, 40 + 30 * i), L"iiiWWW 12", faces[i], 0xFFFFFF, -16, 0);
    Buffer none;
    FrameWindow::AddProgressBar(frame, 1, Rect(10, 100 + 25 * i, 110, 125 + 25 * i), faces[i], 0xFFFFFF, 14, 0,
                                none, none);
  }
  Show(frame);
  Pixels p = QarnoTest::CaptureWindow(frame->mHandle);
  // Compares two blocks of w by h pixels, both starting at column 10, one at row y0 and the other
  // at row y1. They must match pixel for pixel.
  auto same = [&](int y0, int y1, int h, int w) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (p.Rgb(10 + x, y0 + y) != p.Rgb(10 + x, y1 + y)) return false;
    return true;
  };
  EXPECT_TRUE(same(10, 40, 30, 280));
  EXPECT_FALSE(same(10, 70, 30, 280));
  // These bars have no images, so their text is all that could differ.
  EXPECT_TRUE(same(100, 125, 25, 100));
}

TEST_F(FrameWindows, StandardControlsWithTheirClassesTextsAndFonts) {
  FrameWindow* frame = Make(2, 1, 300, 200);
  Png background(300, 200, 0xFF506070);
  frame->mBackground = LoadImageFromMemory(background, true);
  Show(frame);
  const wchar_t* longFace = L"DejaVu Sans Mono and a face name far too long";
  FrameControl combo = frame->CreateComboBox(4, Rect(10, 10, 150, 200), longFace, 11, 18, 22, frame->mHandle);
  frame->mComboBoxes.Append(combo);
  // AddCheckBox puts the control into the frame's list itself, unlike the two Create calls around
  // it, whose results are appended by hand.
  frame->AddCheckBox(4, Rect(10, 50, 30, 70), true);
  FrameControl hotkey =
      frame->CreateHotkeyBox(4, Rect(10, 80, 150, 100), MAKEWORD('K', HOTKEYF_CONTROL), L"DejaVu Sans", 1, -12, 2,
                             frame->mHandle);
  frame->mHotkeyBoxes.Append(hotkey);
  // A null text means that the window text is not checked.
  struct Case {
    HWND control;
    const wchar_t* className;
    const wchar_t* text;
    DWORD style, exStyle;
  } cases[] = {
      // (the combo box takes WS_VSCROLL off itself for its list, and a
      // drop-down list shows its selection as its text)
      {combo.mControl, L"ComboBox", nullptr, WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 0},
      {frame->mCheckBoxes[0].mControl, L"Button", L"QARNOCHECKBOX", WS_CHILD | WS_VISIBLE | BS_FLAT | BS_AUTOCHECKBOX, 0},
      {hotkey.mControl, L"msctls_hotkey32", L"QARNOHOTKEYBOX", WS_CHILD | WS_VISIBLE, WS_EX_CLIENTEDGE},
  };

  for (const Case& c : cases) {
    ASSERT_NE(c.control, nullptr) << c.className;
    wchar_t name[64];
    ::GetClassNameW(c.control, name, 64);
    EXPECT_STREQ(name, c.className);
    if (c.text != nullptr) {
      wchar_t text[64];
      ::GetWindowTextW(c.control, text, 64);
      EXPECT_STREQ(text, c.text);
    }
    EXPECT_EQ((DWORD) ::GetWindowLongW(c.control, GWL_STYLE) & c.style, c.style) << c.className;
    EXPECT_EQ((DWORD) ::GetWindowLongW(c.control, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, c.exStyle) << c.className;
    EXPECT_EQ(::GetParent(c.control), frame->mHandle);
    // The 4 given above is the frame's own id for a control and is not passed on as the Windows
    // control id, which is 0 for all three.
    EXPECT_EQ(::GetDlgCtrlID(c.control), 0);
  }
  RECT r;
  ::GetWindowRect(frame->mCheckBoxes[0].mControl, &r);
  // Control rectangles are in client coordinates, so the corner is converted to the screen before
  // comparing.
  POINT origin = Screen(frame, 10, 50);
  EXPECT_EQ(r.left, origin.x);
  EXPECT_EQ(r.top, origin.y);

  // Fonts: the face, at most 31 characters, and the height.
  LOGFONTW font = {};
  ::GetObjectW((HFONT) ::SendMessageW(combo.mControl, WM_GETFONT, 0, 0), sizeof(font), &font);
  // LOGFONTW has room for 32 characters with the terminator, so a longer face name is cut to its
  // first 31.
  EXPECT_EQ(std::wstring(font.lfFaceName), std::wstring(longFace, 31));
  // The height reaches the font with its sign: a positive value is the height of the whole line
  // cell, a negative one that of the characters without internal leading.
  EXPECT_EQ(font.lfHeight, 18);
  // Index -1 asks for the selection field and index 0 for the list items, which Windows keeps as
  // separate heights.
  EXPECT_NEAR(::SendMessageW(combo.mControl, CB_GETITEMHEIGHT, (WPARAM) -1, 0), 18, 2);  // Wine adds its frame
  EXPECT_EQ(::SendMessageW(combo.mControl, CB_GETITEMHEIGHT, 0, 0), 18);
  ::GetObjectW((HFONT) ::SendMessageW(hotkey.mControl, WM_GETFONT, 0, 0), sizeof(font), &font);
  EXPECT_STREQ(font.lfFaceName, L"DejaVu Sans");
  EXPECT_EQ(font.lfHeight, -12);

  EXPECT_TRUE(frame->GetCheckBox(4));
  EXPECT_EQ(frame->GetHotKey(4), (_dword) MAKEWORD('K', HOTKEYF_CONTROL));
  // The lookup goes by id, not by position: id 4 finds the entry at index 0.
  EXPECT_EQ(frame->FindComboBox(4), &frame->mComboBoxes[0]);
  EXPECT_EQ(frame->FindComboBox(5), nullptr);
  EXPECT_EQ(frame->mComboBoxes[0].mValue1, 11u);
  EXPECT_EQ(frame->mComboBoxes[0].mValue2, 22u);
  ::RedrawWindow(frame->mHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  QarnoTest::Pump(60);
  QarnoTest::SaveScreenshot(QarnoTest::CaptureScreenOf(frame->mHandle), L"frame-controls");
}

TEST_F(FrameWindows, SetCheckBoxAndSetHotKeyActOnId0Only) {
  FrameWindow* frame = Make(2, 1, 300, 200);
  // Without id 0 they refuse.
  frame->AddCheckBox(3, Rect(10, 10, 30, 30), false);
  frame->mHotkeyBoxes.Append(frame->CreateHotkeyBox(3, Rect(10, 100, 100, 120), 0, L"", 0, -12, 0, frame->mHandle));
  EXPECT_FALSE(frame->SetCheckBox(true));
  // A hot key holds the key in the low byte and the modifiers in the high byte, so 0x241 is
  // Ctrl+A.
  EXPECT_FALSE(frame->SetHotKey(0x241));
  EXPECT_FALSE(frame->GetCheckBox(3));

  frame->AddCheckBox(0, Rect(40, 10, 60, 30), false);
  // A second check box with the same id, to show that only the first one with id 0 is changed. The
  // hot key boxes below are doubled for the same reason.
  frame->AddCheckBox(0, Rect(70, 10, 90, 30), false);
  frame->mHotkeyBoxes.Append(frame->CreateHotkeyBox(0, Rect(10, 130, 100, 150), 0, L"", 0, -12, 0, frame->mHandle));
  frame->mHotkeyBoxes.Append(frame->CreateHotkeyBox(0, Rect(10, 160, 100, 180), 0, L"", 0, -12, 0, frame->mHandle));
  EXPECT_TRUE(frame->SetCheckBox(true));
  EXPECT_TRUE(frame->SetHotKey(MAKEWORD('B', HOTKEYF_ALT | HOTKEYF_SHIFT)));
  auto checked = [](HWND w) { return ::SendMessageW(w, BM_GETCHECK, 0, 0) == BST_CHECKED; };
  EXPECT_FALSE(checked(frame->mCheckBoxes[0].mControl));
  EXPECT_TRUE(checked(frame->mCheckBoxes[1].mControl));
  EXPECT_FALSE(checked(frame->mCheckBoxes[2].mControl));
  EXPECT_EQ(::SendMessageW(frame->mHotkeyBoxes[0].mControl, HKM_GETHOTKEY, 0, 0), 0);
  // 'B' is 0x42 and Alt with Shift is 4 | 1, so the control must hold 0x0542.
  EXPECT_EQ(::SendMessageW(frame->mHotkeyBoxes[1].mControl, HKM_GETHOTKEY, 0, 0), MAKEWORD('B', HOTKEYF_ALT | HOTKEYF_SHIFT));
  EXPECT_EQ(::SendMessageW(frame->mHotkeyBoxes[2].mControl, HKM_GETHOTKEY, 0, 0), 0);
  EXPECT_TRUE(frame->GetCheckBox(0));
  EXPECT_EQ(frame->GetHotKey(0), (_dword) MAKEWORD('B', HOTKEYF_ALT | HOTKEYF_SHIFT));
  // An id that no box has reads as 0, the same value as an empty hot key box.
  EXPECT_EQ(frame->GetHotKey(9), 0u);
  EXPECT_TRUE(frame->SetCheckBox(false));
  EXPECT_FALSE(frame->GetCheckBox(0));
}

TEST_F(FrameWindows, ThePopupPageFollowsTheFrame) {
  FrameWindow* frame = Make(0, 1, 300, 200, _X, _Y);
  // A top-level popup and not a child window, so it would stay where it is when the frame moves.
  // Its size is wrong on purpose, to show that placing sets that too.
  HWND page = Backdrop(Rect(0, 0, 10, 10), RGB(9, 9, 9));
  frame->mChild = page;
  // An offset from the frame. With the frame moved to _X + 30, the page belongs at _X + 30 + 15 =
  // _X + 45, which is checked below.
  frame->mChildX = 15;
  frame->mChildY = 25;
  frame->mChildWidth = 120;
  frame->mChildHeight = 80;
  auto placed = [&]() {
    RECT r;
    ::GetWindowRect(page, &r);
    return r;
  };
  ::SetWindowPos(frame->mHandle, nullptr, _X + 30, _Y + 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT r = placed();
  EXPECT_EQ(r.left, _X + 45);
  EXPECT_EQ(r.top, _Y + 35);
  EXPECT_EQ(r.right - r.left, 120);
  EXPECT_EQ(r.bottom - r.top, 80);

  frame->mFollowChild = false;  // while the page navigates
  ::SetWindowPos(frame->mHandle, nullptr, _X, _Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The frame has gone back to _X, but the page stays where the first move put it.
  EXPECT_EQ(placed().left, _X + 45);
  // Setting the flag moves nothing by itself; the activation message is what makes the page catch
  // up.
  frame->mFollowChild = true;
  ::SendMessageW(frame->mHandle, WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(placed().left, _X + 15);

  // Without a child the frame counts as (0, 0).
  frame->mChild = nullptr;
  // With the frame counted as (0, 0), only the offsets are left, so the page lands at (15, 25) on
  // the screen.
  FrameWindow::PlaceChild(frame, page);
  EXPECT_EQ(placed().left, 15);
  EXPECT_EQ(placed().top, 25);
}

// Kind 0 has per-pixel alpha: only the screen, with the compositor, shows it.
TEST_F(FrameWindows, TheLayeredKindBlendsByPixelAlphaAndShowsEveryChange) {
  RECT place = Rect(_X, _Y, _X + 240, _Y + 160);
  // Reaches 20 pixels past the splash on each side and is shown before it, so that it lies behind.
  // Its pure blue lets the share that shines through be read from one channel.
  Backdrop(Rect(_X - 20, _Y - 20, _X + 260, _Y + 180), RGB(0, 0, 255));
  FrameWindow* splash = Make(6, 0, 240, 160);
  // Left half opaque red, right half green at alpha 0x80.
  Png background(Pixels::Make(240, 160, [](int x, int) { return x < 120 ? 0xFFFF0000u : 0x8000FF00u; }));
  splash->mBackground = LoadImageFromMemory(background, true);
  Png normal(30, 20, 0xFFFFFFFF), hover(30, 20, 0xFF000000);
  FrameWindow::AddButton(splash, 0, 0, normal, hover, normal, false, Rect(20, 20, 50, 40));
  Png filled(200, 20, 0xFFFFFF00), rest(200, 20, 0xFF00FFFF);
  // The text size of 1 leaves the sampled pixels of the bar to its images.
  FrameWindow::AddProgressBar(splash, 0, Rect(20, 120, 220, 140), L"", 0xFF00FF, 1, 0, filled, rest);
  FrameWindow::AddLabel(splash, 0, Rect(130, 60, 230, 100), L"Label", L"DejaVu Sans", 0xFFFFFF, -20, 0);
  Show(splash);
  EXPECT_NE(::GetWindowLongW(splash->mHandle, GWL_EXSTYLE) & WS_EX_LAYERED, 0);

  Pixels p = QarnoTest::CaptureScreen(place);
  EXPECT_EQ(p.Rgb(100, 80), 0xFF0000u);
  uint32_t blended = p.Rgb(200, 20);
  // Alpha 0x80 is 128 of 255: green comes to about 128, or 0x80, and the blue behind keeps the
  // other 127, or 0x7F. The margin of 3 allows for rounding.
  EXPECT_NEAR((int) ((blended >> 8) & 0xFF), 0x80, 3) << std::hex << blended;  // green at half
  EXPECT_NEAR((int) (blended & 0xFF), 0x7F, 3) << std::hex << blended;         // blue behind at half
  EXPECT_EQ(blended >> 16, 0u);
  EXPECT_EQ(p.Rgb(35, 30), 0xFFFFFFu);
  EXPECT_EQ(p.Rgb(100, 130), 0x00FFFFu);  // progress 0: the empty part
  // The label is opaque white where its text is, like the button.
  Pixels text = Pixels::Make(100, 40, [&](int x, int y) { return p.At(130 + x, 60 + y); });
  RECT label = text.Bounds([](uint32_t rgb) { return rgb == 0xFFFFFF; });
  EXPECT_LT(label.left, label.right);
  // Looks for strong blue without red or green, as the bare backdrop would give. Finding none
  // leaves the bounds empty, with left not below right.
  RECT hole = text.Bounds([](uint32_t rgb) { return (rgb & 0xFFFF00) == 0 && (rgb & 0xFF) > 0xC0; });
  EXPECT_GE(hole.left, hole.right) << "the backdrop shows through the text";
  QarnoTest::SaveScreenshot(p, L"frame-kind0-layered");

  // A progress step shows at once, through the layered paint.
  EXPECT_TRUE(FrameWindow::SetProgress(splash, 0.5f));
  QarnoTest::Pump(30);
  p = QarnoTest::CaptureScreen(place);
  // The bar starts at x = 20, so x = 100 is its column 80, in the filled half, and x = 140 is its
  // column 120, in the empty one.
  EXPECT_EQ(p.Rgb(100, 130), 0xFFFF00u);
  EXPECT_EQ(p.Rgb(140, 130), 0x00FFFFu);
  // So does a hover.
  EXPECT_EQ(HitTest(splash, 35, 30), HTCLIENT);
  QarnoTest::Pump(30);
  // The button shows its black hover image although the mouse never moved: answering the hit test
  // is what changes the state and repaints.
  EXPECT_EQ(QarnoTest::CaptureScreen(place).Rgb(35, 30), 0x000000u);
  // And a new background, once redrawn.
  delete splash->mBackground;
  Png gold(240, 160, 0xFFFFC000);
  // The frame frees its background when it is deleted, so whoever replaces the pointer has to
  // delete the old image first. Assigning the new one draws nothing until Redraw.
  splash->mBackground = LoadImageFromMemory(gold, true);
  splash->Redraw();
  QarnoTest::Pump(30);
  // The new image is opaque, so this point, blended with the backdrop before, now has the image's
  // exact colour.
  EXPECT_EQ(QarnoTest::CaptureScreen(place).Rgb(200, 20), 0xFFC000u);
}

TEST_F(FrameWindows, ScreenshotsOfTheOrdinaryKinds) {
  for (int kind = 1; kind <= 2; ++kind) {
    // The kind is also the slot, so the two do not collide in the table. Both windows open at the
    // same place, which is why each is hidden before the next one comes.
    FrameWindow* frame = Make((_dword) kind, kind, 260, 150);
    Png background(Pixels::Make(260, 150, [kind](int x, int y) {
      // A gradient with the row in red and the column scaled to 0-255 in green for kind 1 or blue
      // for kind 2; column 130 gives 130 * 255 / 260 = 127. The two screenshots can be told apart
      // by it.
      return 0xFF000000u | (uint32_t) ((x * 255 / 260) << (kind == 1 ? 8 : 0)) | (uint32_t) (y << 16);
    }));
    frame->mBackground = LoadImageFromMemory(background, true);
    Png close(20, 20, 0xFFC03030), bar(200, 16, 0xFF30C030), rest(200, 16, 0xFF404040);
    FrameWindow::AddButton(frame, 0, 0, close, close, close, false, Rect(232, 8, 252, 28));
    FrameWindow::AddLabel(frame, 0, Rect(20, 40, 240, 80), kind == 1 ? L"Popup frame window" : L"Tool frame window",
                          L"", 0xFFFFFF, -18, 1);
    FrameWindow::AddProgressBar(frame, 0, Rect(30, 110, 230, 126), L"", 0xFFFFFF, 12, 1, bar, rest);
    Show(frame);
    FrameWindow::SetProgress(frame, 0.6f);
    Pixels p = QarnoTest::CaptureWindow(frame->mHandle);
    // The middle of the button, which spans 232 to 252 by 8 to 28.
    EXPECT_EQ(p.Rgb(242, 18), 0xC03030u);
    EXPECT_TRUE(QarnoTest::SaveScreenshot(p, kind == 1 ? L"frame-kind1-popup" : L"frame-kind2-tool"));
    ::ShowWindow(frame->mHandle, SW_HIDE);
  }
}
