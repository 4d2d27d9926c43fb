// Test helper: what a window shows, read back pixel by pixel from its
// window DC (whole window, non-client area included) into a 32-bit DIB,
// and saved as a PNG through GDI+ for a person to look at. GDI+ must be
// running. Test code only.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>
#include <string>
#include <vector>

namespace QarnoTest {

struct Capture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // top-down rows of 0x00RRGGBB

  uint32_t At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFFu;
    return pixels[(size_t) y * width + x] & 0xFFFFFF;
  }
  // Pixels of colour `rgb` inside (left, top, right, bottom).
  int Count(uint32_t rgb, int left, int top, int right, int bottom) const {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += At(x, y) == rgb;
    return n;
  }

  bool SavePng(const std::wstring& path) const {
    if (width == 0) return false;
    UINT count = 0, size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    std::vector<BYTE> block(size);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(block.data());
    Gdiplus::GetImageEncoders(count, size, encoders);
    for (UINT i = 0; i < count; ++i) {
      if (std::wstring(encoders[i].MimeType) != L"image/png") continue;
      std::vector<uint32_t> copy(pixels);
      Gdiplus::Bitmap bitmap(width, height, width * 4, PixelFormat32bppRGB, reinterpret_cast<BYTE*>(copy.data()));
      return bitmap.Save(path.c_str(), &encoders[i].Clsid, nullptr) == Gdiplus::Ok;
    }
    return false;
  }
};

// The whole window as its window DC holds it.
inline Capture CaptureWindow(HWND window) {
  Capture c;
  RECT r;
  ::GetWindowRect(window, &r);
  c.width = r.right - r.left;
  c.height = r.bottom - r.top;
  if (c.width <= 0 || c.height <= 0) return Capture();
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = c.width;
  info.bmiHeader.biHeight = -c.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC source = ::GetWindowDC(window);
  HDC memory = ::CreateCompatibleDC(source);
  HBITMAP dib = ::CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = ::SelectObject(memory, dib);
  ::GdiFlush();
  ::BitBlt(memory, 0, 0, c.width, c.height, source, 0, 0, SRCCOPY);
  ::GdiFlush();
  c.pixels.assign((uint32_t*) bits, (uint32_t*) bits + (size_t) c.width * c.height);
  ::SelectObject(memory, old);
  ::DeleteObject(dib);
  ::DeleteDC(memory);
  ::ReleaseDC(window, source);
  return c;
}

// The folder named by QARNO_TEST_OUTPUT (a Unix path, drive Z: is the
// Unix root) as a Windows path with a trailing backslash; empty when unset.
inline std::wstring TestOutputFolder() {
  wchar_t unixPath[1024];
  DWORD n = ::GetEnvironmentVariableW(L"QARNO_TEST_OUTPUT", unixPath, 1024);
  if (n == 0 || n >= 1024) return std::wstring();
  std::wstring path = L"Z:" + std::wstring(unixPath, n);
  for (wchar_t& ch : path)
    if (ch == L'/') ch = L'\\';
  if (path.back() != L'\\') path += L'\\';
  ::CreateDirectoryW(path.c_str(), nullptr);
  return path;
}

}  // namespace QarnoTest
