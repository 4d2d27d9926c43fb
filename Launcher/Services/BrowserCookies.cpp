#include <windows.h>
#include <wininet.h>

#include "Launcher/Services/BrowserCookies.h"

#include "Common/Log.h"
#include "Common/StringFormatter.h"
#include "Launcher/Text/UrlText.h"

namespace Qarno {

String GetBrowserCookies(StringPtr url) {
  String host = GetHostOfURL(url);
  if (host.Length() == 0) return String();
  String address = StringFormatter::FormatString(L"http://%ls", host.GetData());
  // The first call only asks for the size (reported in bytes by the
  // documentation, in characters by some stores: room for either).
  DWORD size = 0;
  BOOL answered = ::InternetGetCookieExW(address.GetData(), _null, _null, &size, INTERNET_COOKIE_HTTPONLY, _null);
  if (!answered && ::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return String();
  if (size == 0) return String();
  DWORD room = size + 1;
  wchar_t* text = new wchar_t[room];
  text[0] = 0;
  String cookies;
  if (::InternetGetCookieExW(address.GetData(), _null, text, &room, INTERNET_COOKIE_HTTPONLY, _null)) {
    text[size] = 0;
    cookies = text;
    Log::Trace(L"[MC] Got cookie of %ls: %u characters", url.GetData(), (unsigned) cookies.Length());
  }
  delete[] text;
  return cookies;
}

}  // namespace Qarno
