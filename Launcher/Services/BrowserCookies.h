// The system browser's cookies of an address, as the server-information
// request sends them along.
//
// Asks WinINet's cookie store (HTTP-only cookies included) for
// "http://<host of url>". Cookies are credentials: the log line names the
// address and the length of the text, never the text. Cost: two calls into
// WinINet and one heap block for the answer. Any thread.
#pragma once

#include "Common/String.h"

namespace Qarno {

// "name=value; ..." of the host of `url`; empty when there are none or
// the store cannot be asked.
String GetBrowserCookies(StringPtr url);

}  // namespace Qarno
