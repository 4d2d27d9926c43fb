// The demo's game loader: a stand-in for the publisher's loader library
// that draws an animated frame, so that the local demo ends in a game that
// visibly runs. Demo code only, never linked into the product.
//
// It exports the seven cdecl entry points by their loader names (see the
// .def file). Update asks for a frame every 16 ms of elapsed time; Render
// draws, double-buffered with GDI into the host window: a night-blue
// field, a ring of orbiting discs, a wave of bars, the frame count, the
// parameters the page handed over, and a ripple at the last mouse click
// (from Message).
#include <windows.h>

#include <cmath>
#include <cwchar>
#include <string>
#include <vector>

namespace {

unsigned sFrame = 0;
unsigned sTime = 0;
unsigned sPending = 0;
std::vector<std::wstring> sParams;
POINT sClick = {-1, -1};
unsigned sClickTime = 0;

void Disc(HDC dc, int x, int y, int r, COLORREF colour) {
  HBRUSH brush = ::CreateSolidBrush(colour);
  HGDIOBJ old = ::SelectObject(dc, brush);
  HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
  ::Ellipse(dc, x - r, y - r, x + r, y + r);
  ::SelectObject(dc, oldPen);
  ::SelectObject(dc, old);
  ::DeleteObject(brush);
}

void Scene(HDC dc, int w, int h) {
  const double t = sTime / 1000.0;
  RECT all = {0, 0, w, h};
  HBRUSH back = ::CreateSolidBrush(RGB(14, 20, 40));
  ::FillRect(dc, &all, back);
  ::DeleteObject(back);
  // A wave of bars along the bottom.
  const int bars = 32;
  for (int i = 0; i < bars; ++i) {
    int bw = w / bars;
    int bh = (int) ((0.5 + 0.5 * std::sin(t * 3.0 + i * 0.45)) * h / 4) + 8;
    RECT bar = {i * bw + 2, h - bh, (i + 1) * bw - 2, h};
    HBRUSH brush = ::CreateSolidBrush(RGB(224, 122 + (i * 4) % 100, 31));
    ::FillRect(dc, &bar, brush);
    ::DeleteObject(brush);
  }
  // Orbiting discs around the middle.
  int cx = w / 2, cy = h / 2 - h / 10, radius = (w < h ? w : h) / 5;
  for (int i = 0; i < 8; ++i) {
    double a = t * 1.5 + i * 3.14159265 / 4;
    int x = cx + (int) (radius * std::cos(a)), y = cy + (int) (radius * std::sin(a));
    Disc(dc, x, y, 10 + i * 2, RGB(60 + i * 24, 140, 255 - i * 20));
  }
  Disc(dc, cx, cy, radius / 3, RGB(224, 122, 31));
  // The last click's ripple, for a second.
  if (sClick.x >= 0 && sTime - sClickTime < 1000) {
    int r = (int) ((sTime - sClickTime) / 10);
    HPEN pen = ::CreatePen(PS_SOLID, 3, RGB(255, 255, 255));
    HGDIOBJ oldPen = ::SelectObject(dc, pen);
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    ::Ellipse(dc, sClick.x - r, sClick.y - r, sClick.x + r, sClick.y + r);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(pen);
  }
  // Texts: title, frame count, parameters.
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, RGB(242, 244, 248));
  wchar_t line[128];
  std::swprintf(line, 128, L"Qarno demo game - frame %u", sFrame);
  ::TextOutW(dc, 16, 12, line, (int) wcslen(line));
  for (size_t i = 0; i < sParams.size(); ++i) {
    ::TextOutW(dc, 16, 36 + (int) i * 18, sParams[i].c_str(), (int) sParams[i].size());
  }
}

}  // namespace

extern "C" {

int __cdecl DemoCreate(HWND, const wchar_t*, const wchar_t*, const wchar_t*, int) {
  sFrame = 0;
  sTime = 0;
  sPending = 0;
  sParams.clear();
  return 1;
}

void __cdecl DemoDelete(HWND) { sParams.clear(); }

void __cdecl DemoSetup(const wchar_t* key, const wchar_t* value) {
  sParams.push_back(std::wstring(key ? key : L"") + L" = " + (value ? value : L""));
}

int __cdecl DemoUpdate(HWND, unsigned elapsed) {
  sTime += elapsed;
  sPending += elapsed;
  if (sPending < 16 && sFrame != 0) return 0;
  sPending = 0;
  return 1;
}

void __cdecl DemoRender(HWND host) {
  ++sFrame;
  RECT r;
  ::GetClientRect(host, &r);
  if (r.right <= 0 || r.bottom <= 0) return;
  HDC dc = ::GetDC(host);
  HDC memory = ::CreateCompatibleDC(dc);
  HBITMAP bitmap = ::CreateCompatibleBitmap(dc, r.right, r.bottom);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  Scene(memory, r.right, r.bottom);
  ::BitBlt(dc, 0, 0, r.right, r.bottom, memory, 0, 0, SRCCOPY);
  ::SelectObject(memory, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(host, dc);
}

int __cdecl DemoMessage(HWND, unsigned message, unsigned, int lParam) {
  if (message == WM_LBUTTONDOWN) {
    sClick.x = (short) LOWORD(lParam);
    sClick.y = (short) HIWORD(lParam);
    sClickTime = sTime;
  }
  return 0;
}

void __cdecl DemoProgress() {}
}
