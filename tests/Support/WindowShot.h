// Test helper: what a person sees of a window. Pixels are read back from
// the screen in window coordinates (non-client area included), and
// SavePng writes the window's whole rectangle as a PNG file into the test
// output folder of the build (QARNO_TEST_OUTPUT, a Unix path reached
// through Wine's Z: drive). Starts GDI+ for itself. Test code only.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <string>

namespace QarnoTest {

class WindowShot {
 public:
  // The colour at (x, y) of the window rectangle, as the screen shows it.
  static COLORREF Pixel(HWND window, int x, int y) {
    RECT r;
    ::GetWindowRect(window, &r);
    HDC screen = ::GetDC(nullptr);
    COLORREF c = ::GetPixel(screen, r.left + x, r.top + y);
    ::ReleaseDC(nullptr, screen);
    return c;
  }

  // The folder the screenshots go to (made when missing).
  static std::wstring OutputFolder() {
#ifdef QARNO_TEST_OUTPUT
    std::string unix = QARNO_TEST_OUTPUT;
#else
    std::string unix = "/tmp";
#endif
    std::wstring path = L"Z:";
    for (char ch : unix) path += ch == '/' ? L'\\' : (wchar_t) ch;
    ::CreateDirectoryW(path.c_str(), nullptr);
    return path;
  }

  // Copies the window's rectangle from the screen into "<name>.png".
  static bool SavePng(HWND window, const std::wstring& name) {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return false;
    RECT r;
    ::GetWindowRect(window, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    ::SelectObject(memory, old);
    bool saved = false;
    {
      Gdiplus::Bitmap image(bitmap, nullptr);
      CLSID png;
      if (PngEncoder(&png)) {
        std::wstring path = OutputFolder() + L"\\" + name + L".png";
        saved = image.Save(path.c_str(), &png, nullptr) == Gdiplus::Ok;
      }
    }
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    Gdiplus::GdiplusShutdown(token);
    return saved;
  }

 private:
  static bool PngEncoder(CLSID* clsid) {
    UINT count = 0, size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    if (size == 0) return false;
    std::string buffer(size, '\0');
    auto* codecs = (Gdiplus::ImageCodecInfo*) &buffer[0];
    Gdiplus::GetImageEncoders(count, size, codecs);
    for (UINT i = 0; i < count; ++i) {
      if (std::wstring(codecs[i].MimeType) == L"image/png") {
        *clsid = codecs[i].Clsid;
        return true;
      }
    }
    return false;
  }
};

}  // namespace QarnoTest
