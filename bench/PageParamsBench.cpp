// Reading the game parameters from a page: WebBrowserHost::ReadParams over
// a page of 1000 param elements across 5 frames (200 each), shown by the
// stand-in page engine from a loopback server, against a plain string scan
// of the same HTML that makes the same text, in the same run. Prints
// "<name> <value>" lines for run-bench.sh; best of nine rounds of 20 reads.
#include <windows.h>
#include <ole2.h>

#include <stdio.h>

#include <string>

#include "../bench/BenchTimer.h"
#include "Launcher/Pages/WebBrowserHost.h"
#include "PageEngine/PageEngine.h"
#include "Support/HttpTestServer.h"

using namespace Qarno;
using namespace QarnoTest;

namespace {

const int _FRAMES = 5, _PER_FRAME = 200, _ROUNDS = 9, _READS = 20;

// Two base-36 digits after the k keep names distinct and three characters long for indexes 0 to
// 1295. The last one used here, 999, gives 27 and 27, so "krr".
std::string Name(int index) {
  const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name = "k";
  name += digits[index / 36];
  name += digits[index % 36];
  return name;
}

// The same text ReadParams makes, from the HTML by string search.
std::wstring Scan(const std::string* pages, int count) {
  std::wstring out;
  for (int p = 0; p < count; ++p) {
    const std::string& html = pages[p];
    size_t at = 0;
    // Both attributes are searched from the element's start, so their order does not matter, but
    // each must be present and double-quoted. The offsets 6 and 7 step over name=" and value=" to
    // the first character of the text. Going on from the closing quote of the value keeps the same
    // element from being found twice.
    while ((at = html.find("<param ", at)) != std::string::npos) {
      size_t name = html.find("name=\"", at), value = html.find("value=\"", at);
      size_t nameEnd = html.find('"', name + 6), valueEnd = html.find('"', value + 7);
      out.append(html.begin() + name + 6, html.begin() + nameEnd);
      out += L'\n';
      out.append(html.begin() + value + 7, html.begin() + valueEnd);
      out += L'\n';
      at = valueEnd;
    }
  }
  // Cut to the buffer's capacity less one character for the terminator, so that a long page can
  // still compare equal.
  if (out.size() > WebBrowserHost::_PARAMS_BUFFER - 1) out.resize(WebBrowserHost::_PARAMS_BUFFER - 1);
  return out;
}

}  // namespace

int main() {
  std::string frames[_FRAMES], top = "<html><title>Game</title><body>";
  for (int f = 0; f < _FRAMES; ++f) {
    frames[f] = "<html><body>";
    for (int i = 0; i < _PER_FRAME; ++i)
      frames[f] += "<param name=\"" + Name(f * _PER_FRAME + i) + "\" value=\"1\">";
    frames[f] += "</body></html>";
    top += "<iframe src=\"/f" + std::to_string(f) + "\"></iframe>";
  }
  top += "</body></html>";
  HttpTestServer server;
  // The handler holds top and frames by reference; they are declared before the server and so
  // outlive it. A path other than /f0 to /f4 gets the top page.
  server.Start([&](const HttpRequest& request) {
    HttpResponse response;
    response.mBody = top;
    for (int f = 0; f < _FRAMES; ++f)
      if (request.mPath == "/f" + std::to_string(f)) response.mBody = frames[f];
    return response;
  });
  OleInitialize(nullptr);
  if (!PageEngine::Register()) {
    fprintf(stderr, "PageParamsBench: no stand-in page engine\n");
    return 1;
  }
  HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                                nullptr);
  WebBrowserHost* host = WebBrowserHost::Create(window);
  if (!host || WebBrowserHost::Navigate(host, server.Url("/").c_str()) != 0) return 1;
  DWORD start = GetTickCount();
  // Messages are dispatched while waiting, since the page loads on this thread. The unsigned
  // difference stays right when the tick count wraps.
  while (!WebBrowserHost::IsReady(host) && GetTickCount() - start < 20000) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(1);
  }
  static wchar_t text[WebBrowserHost::_PARAMS_BUFFER];
  WebBrowserHost::ReadParams(host, L"param", text);
  // The top page has no param elements, so scanning the frames in index order covers all 1000
  // pairs.
  std::wstring scanned = Scan(frames, _FRAMES);
  bool same = scanned == text;
  double hostBest = 1e9, scanBest = 1e9;
  // Summing the lengths and printing a bit of the sum keeps the scans from being optimised away.
  // With 180 scans of equal length the sum is even, so the printed bit is 0.
  size_t sink = 0;
  for (int round = 0; round < _ROUNDS; ++round) {
    BenchTimer timer;
    for (int i = 0; i < _READS; ++i) WebBrowserHost::ReadParams(host, L"param", text);
    double t = timer.Seconds() / _READS;
    if (t < hostBest) hostBest = t;
    timer.Start();
    for (int i = 0; i < _READS; ++i) sink += Scan(frames, _FRAMES).size();
    t = timer.Seconds() / _READS;
    if (t < scanBest) scanBest = t;
  }
  printf("page_params_pairs %d\n", _FRAMES * _PER_FRAME);
  printf("page_params_same %d\n", same ? 1 : 0);
  printf("page_params_host_seconds %.7f\n", hostBest);
  printf("page_params_scan_seconds %.7f\n", scanBest);
  printf("page_params_sink %u\n", (unsigned) (sink & 1));
  // The host goes before the window it was created in, and the engine's registration last.
  WebBrowserHost::Destroy(host);
  DestroyWindow(window);
  PageEngine::Revoke();
  return same ? 0 : 2;
}
