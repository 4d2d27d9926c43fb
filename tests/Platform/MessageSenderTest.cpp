// The sender check of window messages with real windows and threads: sent
// on the window's thread, posted, sent from another thread, on a thread
// without the filter, posted to a window of a class that is not guarded,
// and the memory that logs each refusal once.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/MessageSender.h"
#include "Support/LogCapture.h"

using namespace Qarno;

namespace {

// Only numbers no other test of this program uses are kept to the thread.
const UINT kFirstGuarded = 0xA000, kLastGuarded = 0xBFFF, kOpen = 0x9000;

Platform::MessageSender TestRule(_dword message) {
  return message >= kFirstGuarded && message <= kLastGuarded ? Platform::_THIS_THREAD : Platform::_ANY_SENDER;
}

// What the window acted on.
std::vector<UINT> sActed;

LRESULT CALLBACK TestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!Platform::AdmitMessage(window, message, wParam, lParam)) return 0;
  if (message >= kOpen) {
    sActed.push_back(message);
    return 1;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

// A window of another component of the thread (the system's, a
// browser's): it never asks the check and keeps its own posted messages.
std::vector<MSG> sForeign;

LRESULT CALLBACK ForeignProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= kOpen) sForeign.push_back(MSG{window, message, wParam, lParam, 0, {}});
  return ::DefWindowProcW(window, message, wParam, lParam);
}

const wchar_t* const kOurClass = L"Qarno Sender Test";
const wchar_t* const kForeignClass = L"Qarno Sender Test Foreign";

HWND MakeWindow(const wchar_t* name = kOurClass) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = TestProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kOurClass;
    ::RegisterClassW(&wc);
    wc.lpfnWndProc = ForeignProc;
    wc.lpszClassName = kForeignClass;
    ::RegisterClassW(&wc);
    registered = true;
  }
  return ::CreateWindowExW(0, name, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

void Drain() {
  MSG m;
  while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&m);
}

// Runs `send` on another thread while this one answers its sends.
template <typename F>
void FromAnotherThread(F send) {
  std::atomic<bool> done{false};
  std::thread other([&] {
    send();
    done = true;
  });
  while (!done) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    Drain();
  }
  other.join();
  Drain();
}

std::wstring Refusal(UINT message, HWND window, const wchar_t* kind) {
  wchar_t text[128];
  swprintf(text, 128, L"[WM] Refused message 0x%x to window 0x%lx, %ls", message, (unsigned long) (UINT_PTR) window,
           kind);
  return text;
}

size_t RefusalsAfter(const std::vector<std::wstring>& lines, const std::wstring& mark) {
  size_t n = 0;
  bool after = false;
  for (const std::wstring& line : lines) {
    if (after && line.find(L"[WM] Refused message") == 0) ++n;
    if (line == mark) after = true;
  }
  return n;
}

}  // namespace

TEST(MessageSender, OnlyOwnSendsOfGuardedMessagesAreTakenAndEachRefusalIsLoggedOnce) {
  QarnoTest::LogCapture log;
  HWND window = MakeWindow();
  ASSERT_NE(nullptr, window);

  // Without a rule (the engine on its own) every message is taken.
  FromAnotherThread([&] { ::SendMessageW(window, kFirstGuarded, 0, 0); });
  EXPECT_EQ(std::vector<UINT>{kFirstGuarded}, sActed);
  EXPECT_EQ(0u, log.Count(L"[WM] Refused message"));

  ASSERT_TRUE(Platform::GuardMessages(TestRule, kOurClass));
  EXPECT_FALSE(Platform::GuardMessages(nullptr, L"Qarno No Such Class"));

  // A thread that made its window without the filter cannot tell a posted
  // message from its own send: it takes none.
  std::wstring bare;
  sActed.clear();
  std::thread([&] {
    HWND own = MakeWindow();
    ::SendMessageW(own, kFirstGuarded, 0, 0);
    bare = Refusal(kFirstGuarded, own, L"no message filter on this thread");
    ::DestroyWindow(own);
  }).join();
  EXPECT_TRUE(sActed.empty());
  EXPECT_EQ(1u, log.Count(bare));

  struct Case {
    const char* name;
    UINT message;
    std::function<void(UINT)> send;
    bool acted;
    const wchar_t* refusal;  // the kind logged once, or none
  } cases[] = {
      {"sent here", kFirstGuarded, [&](UINT m) { ::SendMessageW(window, m, 1, 2); }, true, nullptr},
      {"posted here, three times", kFirstGuarded + 1,
       [&](UINT m) {
         for (int i = 0; i < 3; ++i) ::PostMessageW(window, m, 1, 2);
         Drain();
       },
       false, L"posted"},
      {"posted from another thread", kFirstGuarded + 2,
       [&](UINT m) { FromAnotherThread([&] { ::PostMessageW(window, m, 1, 2); }); }, false, L"posted"},
      {"sent from another thread, three times", kFirstGuarded + 3,
       [&](UINT m) {
         FromAnotherThread([&] {
           for (int i = 0; i < 3; ++i) ::SendMessageW(window, m, 1, 2);
         });
       },
       false, L"sent from another thread"},
      {"a notification from another thread", kFirstGuarded + 4,
       [&](UINT m) { FromAnotherThread([&] { ::SendNotifyMessageW(window, m, 1, 2); }); }, false,
       L"sent from another thread"},
      {"open to anyone, from another thread", kOpen,
       [&](UINT m) { FromAnotherThread([&] { ::SendMessageW(window, m, 1, 2); }); }, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sActed.clear();
    size_t before = log.Count(L"[WM] Refused message");
    c.send(c.message);
    EXPECT_EQ(c.acted ? std::vector<UINT>{c.message} : std::vector<UINT>{}, sActed);
    if (c.refusal != nullptr) EXPECT_EQ(1u, log.Count(Refusal(c.message, window, c.refusal)));
    EXPECT_EQ(before + (c.refusal != nullptr ? 1 : 0), log.Count(L"[WM] Refused message"));
  }

  // A window of another class keeps what is posted to it, unchanged.
  HWND foreign = MakeWindow(kForeignClass);
  ::PostMessageW(foreign, kFirstGuarded + 5, 7, 8);
  Drain();
  ASSERT_EQ(1u, sForeign.size());
  EXPECT_EQ(kFirstGuarded + 5, sForeign[0].message);
  EXPECT_EQ(7u, sForeign[0].wParam);
  EXPECT_EQ(8, sForeign[0].lParam);
  ::DestroyWindow(foreign);

  // The memory fills up: one line says so, and nothing is logged after it,
  // not even a refusal of a kind not seen before.
  const std::wstring full = L"[WM] Further refused messages are not logged";
  sActed.clear();
  FromAnotherThread([&] {
    for (UINT m = kFirstGuarded + 0x100; m < kFirstGuarded + 0x100 + 4200; ++m) ::SendMessageW(window, m, 0, 0);
  });
  ::PostMessageW(window, kFirstGuarded, 0, 0);
  Drain();
  EXPECT_TRUE(sActed.empty());
  EXPECT_EQ(1u, log.Count(full));
  EXPECT_EQ(0u, RefusalsAfter(log.Lines(), full));
  EXPECT_LE(log.Count(L"[WM] Refused message"), 4096u);
  EXPECT_GT(log.Count(L"[WM] Refused message"), 4000u);
  ::DestroyWindow(window);
}
