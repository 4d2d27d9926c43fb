// Test helpers for windows as a person sees them: pixels read back from a
// window's DC or from the screen (what the compositor shows, layered windows
// included), PNG images made in memory with GDI+ (the fixtures), PNG
// screenshots saved into the build's test output folder, and real mouse
// input. Test code only, for programs that link the launcher library (the
// captures use its off-screen bitmap); GDI+ must be started (GdiplusSession).
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Launcher/Graphics/OffscreenBitmap.h"

namespace QarnoTest {

class GdiplusSession {
 public:
  GdiplusSession() {
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&mToken, &input, nullptr);
  }
  ~GdiplusSession() { Gdiplus::GdiplusShutdown(mToken); }

 private:
  ULONG_PTR mToken = 0;
};

// Pixels as 0xAARRGGBB words, the top row first.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;

  uint32_t At(int x, int y) const { return argb[(size_t) y * width + x]; }
  uint32_t Rgb(int x, int y) const { return At(x, y) & 0xFFFFFF; }
  // Pixels of colour `rgb` in (left, top, right, bottom), cut to the picture.
  int Count(uint32_t rgb, int left, int top, int right, int bottom) const {
    int n = 0;
    for (int y = top < 0 ? 0 : top; y < bottom && y < height; ++y)
      for (int x = left < 0 ? 0 : left; x < right && x < width; ++x) n += Rgb(x, y) == rgb;
    return n;
  }
  // The smallest rectangle of pixels for which `pick` is true; empty
  // (left >= right) when none is.
  RECT Bounds(const std::function<bool(uint32_t rgb)>& pick) const {
    RECT r = {width, height, 0, 0};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (pick(Rgb(x, y))) {
          if (x < r.left) r.left = x;
          if (y < r.top) r.top = y;
          if (x + 1 > r.right) r.right = x + 1;
          if (y + 1 > r.bottom) r.bottom = y + 1;
        }
    return r;
  }

  static Pixels Make(int w, int h, const std::function<uint32_t(int x, int y)>& argbAt) {
    Pixels p;
    p.width = w;
    p.height = h;
    p.argb.resize((size_t) w * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) p.argb[(size_t) y * w + x] = argbAt(x, y);
    return p;
  }
};

// A copy of (x, y, w, h) of a DC, opaque.
inline Pixels CaptureDC(HDC dc, int x, int y, int w, int h) {
  Pixels p;
  Qarno::OffscreenBitmap copy(dc, w, h);
  if (!copy.IsValid()) return p;
  ::BitBlt(copy.GetDC(), 0, 0, w, h, dc, x, y, SRCCOPY);
  ::GdiFlush();
  p = Pixels::Make(w, h, [&](int px, int py) { return 0xFF000000u | (copy.GetBits()[(size_t) py * w + px] & 0xFFFFFF); });
  return p;
}

// What the window's own DC holds (its client area).
inline Pixels CaptureWindow(HWND window) {
  RECT r;
  ::GetClientRect(window, &r);
  HDC dc = ::GetDC(window);
  Pixels p = CaptureDC(dc, 0, 0, r.right, r.bottom);
  ::ReleaseDC(window, dc);
  return p;
}

// What the window's DC holds over the whole window, its non-client area
// (caption, border) included.
inline Pixels CaptureWholeWindow(HWND window) {
  RECT r;
  ::GetWindowRect(window, &r);
  HDC dc = ::GetWindowDC(window);
  Pixels p = CaptureDC(dc, 0, 0, r.right - r.left, r.bottom - r.top);
  ::ReleaseDC(window, dc);
  return p;
}

// What the screen shows over a rectangle of screen coordinates.
inline Pixels CaptureScreen(const RECT& r) {
  HDC dc = ::GetDC(nullptr);
  Pixels p = CaptureDC(dc, r.left, r.top, r.right - r.left, r.bottom - r.top);
  ::ReleaseDC(nullptr, dc);
  return p;
}

inline Pixels CaptureScreenOf(HWND window) {
  RECT r;
  ::GetWindowRect(window, &r);
  return CaptureScreen(r);
}

inline bool PngEncoder(CLSID& clsid) {
  UINT count = 0, size = 0;
  Gdiplus::GetImageEncodersSize(&count, &size);
  if (size == 0) return false;
  std::vector<char> block(size);
  Gdiplus::ImageCodecInfo* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(block.data());
  Gdiplus::GetImageEncoders(count, size, codecs);
  for (UINT i = 0; i < count; ++i)
    if (wcscmp(codecs[i].MimeType, L"image/png") == 0) {
      clsid = codecs[i].Clsid;
      return true;
    }
  return false;
}

// The pixels (with their alpha) as PNG file bytes.
inline std::string EncodePng(const Pixels& p) {
  Gdiplus::Bitmap bitmap(p.width, p.height, p.width * 4, PixelFormat32bppARGB,
                         reinterpret_cast<BYTE*>(const_cast<uint32_t*>(p.argb.data())));
  CLSID png;
  IStream* stream = nullptr;
  std::string bytes;
  if (!PngEncoder(png) || FAILED(::CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return bytes;
  if (bitmap.Save(stream, &png, nullptr) == Gdiplus::Ok) {
    HGLOBAL block = nullptr;
    ::GetHGlobalFromStream(stream, &block);
    STATSTG stat = {};
    stream->Stat(&stat, STATFLAG_NONAME);
    const char* data = static_cast<const char*>(::GlobalLock(block));
    bytes.assign(data, (size_t) stat.cbSize.QuadPart);
    ::GlobalUnlock(block);
  }
  stream->Release();
  return bytes;
}

// The build's test output folder (QARNO_TEST_OUTPUT, a Unix path, seen
// through Wine's Z: drive); created when missing.
inline std::wstring TestOutputFolder() {
  wchar_t unix[MAX_PATH] = {};
  if (::GetEnvironmentVariableW(L"QARNO_TEST_OUTPUT", unix, MAX_PATH) == 0) return L".";
  std::wstring path = std::wstring(L"Z:") + unix;
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  for (size_t i = 3; i <= path.size(); ++i)
    if (i == path.size() || path[i] == L'\\') ::CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
  return path;
}

// Saves a screenshot as <test output>\<name>.png; true when written.
inline bool SaveScreenshot(const Pixels& p, const std::wstring& name) {
  std::string bytes = EncodePng(p);
  if (bytes.empty()) return false;
  std::wstring path = TestOutputFolder() + L"\\" + name + L".png";
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  bool ok = ::WriteFile(h, bytes.data(), (DWORD) bytes.size(), &put, nullptr) && put == bytes.size();
  ::CloseHandle(h);
  return ok;
}

// Dispatches what is queued (and what arrives within `ms`); tells whether
// a WM_QUIT was among it.
inline bool Pump(DWORD ms = 30) {
  bool quit = false;
  DWORD start = ::GetTickCount();
  do {
    MSG m;
    while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) quit = true;
      else {
        ::TranslateMessage(&m);
        ::DispatchMessageW(&m);
      }
    }
    ::Sleep(1);
  } while (::GetTickCount() - start < ms);
  return quit;
}

// Real mouse input: the cursor to a screen point (a move event there), and
// the left button down or up where the cursor is; then what it causes is
// dispatched.
inline void MouseTo(int x, int y) {
  ::SetCursorPos(x, y);
  INPUT in = {};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = MOUSEEVENTF_MOVE;
  ::SendInput(1, &in, sizeof(in));
  Pump();
}
inline void MouseButton(bool down) {
  INPUT in = {};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
  ::SendInput(1, &in, sizeof(in));
  Pump();
}

}  // namespace QarnoTest
