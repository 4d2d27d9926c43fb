// Shared pieces of the page tests: OLE with the stand-in page engine
// registered for the test's thread, a loopback site on two hosts
// (127.0.0.1 and 127.0.0.2, so that frames can be of another host), a
// top-level window that records the messages it receives, and message
// pumping until a condition holds.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "PageEngine/PageEngine.h"
#include "Support/HttpTestServer.h"
#include "Support/WindowPixels.h"

namespace QarnoTest {

// Runs the thread's messages until `done`, for at most `ms` milliseconds.
inline bool PumpUntil(const std::function<bool()>& done, DWORD ms = 10000) {
  DWORD start = ::GetTickCount();
  for (;;) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    if (done()) return true;
    if (::GetTickCount() - start >= ms) return false;
    ::Sleep(2);
  }
}

// OLE started and the stand-in engine registered while it lives.
struct PageEngineScope {
  PageEngineScope() {
    ::OleInitialize(nullptr);
    registered = PageEngine::Register();
    PageEngine::ClearJournal();
  }
  ~PageEngineScope() { PageEngine::Revoke(); }
  bool registered = false;
};

// Pages by path, served by both loopback hosts.
class PageSite {
 public:
  PageSite() {
    for (int i = 0; i < 2; ++i) {
      mServers[i].Start([this](const HttpRequest& request) {
        std::lock_guard<std::mutex> guard(mMutex);
        ++mHits[request.mPath];
        HttpResponse response;
        auto it = mPages.find(request.mPath);
        if (it == mPages.end()) {
          response.mStatus = 404;
          return response;
        }
        response.mHeaders.push_back("Content-Type: text/html; charset=utf-8");
        response.mBody = it->second;
        return response;
      }, 0, i == 0 ? "127.0.0.1" : "127.0.0.2");
    }
  }
  void Set(const std::string& path, const std::string& html) {
    std::lock_guard<std::mutex> guard(mMutex);
    mPages[path] = html;
  }
  int Hits(const std::string& path) {
    std::lock_guard<std::mutex> guard(mMutex);
    return mHits[path];
  }
  // The URL of `path` on host 0 (127.0.0.1) or 1 (127.0.0.2).
  std::wstring Url(const std::string& path, int host = 0) const { return mServers[host].Url(path); }
  std::string UrlA(const std::string& path, int host = 0) const {
    std::wstring url = Url(path, host);
    return std::string(url.begin(), url.end());
  }

 private:
  HttpTestServer mServers[2];
  std::mutex mMutex;
  std::map<std::string, std::string> mPages;
  std::map<std::string, int> mHits;
};

// A top-level window that records every message from WM_USER up and
// WM_CLOSE, with the text of the page bridge's text messages copied while
// they are sent.
class MessageRecorder {
 public:
  struct Entry {
    HWND mWindow;
    UINT mMessage;
    WPARAM mWParam;
    LPARAM mLParam;
    std::wstring mText;
  };

  MessageRecorder(int x = 60, int y = 60, int width = 640, int height = 480, DWORD style = WS_OVERLAPPEDWINDOW) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &MessageRecorder::Proc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hbrBackground = (HBRUSH) ::GetStockObject(GRAY_BRUSH);
    windowClass.lpszClassName = L"Qarno Test Recorder";
    ::RegisterClassW(&windowClass);
    mWindow = ::CreateWindowExW(0, L"Qarno Test Recorder", L"recorder", style | WS_VISIBLE | WS_CLIPCHILDREN, x,
                                y, width, height, nullptr, nullptr, nullptr, nullptr);
    ::SetWindowLongPtrW(mWindow, GWLP_USERDATA, (LONG_PTR) this);
  }
  ~MessageRecorder() { ::DestroyWindow(mWindow); }
  HWND Handle() const { return mWindow; }
  std::vector<Entry> Of(UINT message) const {
    std::vector<Entry> found;
    for (const auto& entry : mEntries)
      if (entry.mMessage == message) found.push_back(entry);
    return found;
  }
  // Makes a plain child window whose messages are recorded too.
  HWND MakeChild() {
    HWND child = ::CreateWindowExW(0, L"Qarno Test Recorder", L"", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, mWindow,
                                   nullptr, nullptr, nullptr);
    ::SetWindowLongPtrW(child, GWLP_USERDATA, (LONG_PTR) this);
    return child;
  }
  std::vector<Entry> mEntries;

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = (MessageRecorder*) ::GetWindowLongPtrW(window, GWLP_USERDATA);
    if (self && (message >= WM_USER || message == WM_CLOSE)) {
      Entry entry = {window, message, wParam, lParam, std::wstring()};
      if ((message == 0x4C9 || message == 0x4CA) && wParam) entry.mText = (const wchar_t*) wParam;
      self->mEntries.push_back(entry);
      if (message == WM_CLOSE) return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
  }
  HWND mWindow;
};

}  // namespace QarnoTest
