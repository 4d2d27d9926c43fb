// The server-information answer of the portal, read into the server data
// of the micro-client state.
//
// Design note. The answer is one JSON text; its status member decides
// whether anything else is taken. The server list is read the way the
// portal writes it: the text between the first '[' and the first ']' is
// cut at each ",{" into objects, each parsed alone, so that a damaged
// entry costs only itself. An object must fit the 1 KiB work buffer (1023
// bytes and its terminator); a longer one is refused, logged and skipped.
// The answer itself is logged by its length only.
#include "Launcher/Net/McState.h"

#include <string.h>

#include "Common/Log.h"
#include "Launcher/Text/JsonText.h"
#include "Launcher/Text/UrlText.h"

namespace Qarno {

// Bytes of the work buffer that one list object (or the short answer's
// inner object) is read from, terminator included.
static const _dword _WORK_BUFFER = 1024;

static int FindByte(const char* text, _dword size, char ch, _dword from = 0) {
  for (_dword i = from; i < size; ++i) {
    if (text[i] == ch) return (int) i;
  }
  return -1;
}

// Steps 1 and 2 of both readers: the answer parsed and its status taken;
// true when the status is the expected one.
static bool ReadStatus(JsonText& json, StringPtr statusLabel, StringPtr expected) {
  McState& s = McState::sState;
  if (s.mData.GetSize() == 0) return false;
  Log::Trace(L"[MC] Server data: %u bytes", (unsigned) s.mData.GetSize());
  if (!json.Parse(s.mData.GetBuffer(), s.mData.GetSize())) {
    Log::Failure(L"[MC] Server data is no JSON text (error %d at byte %u)", json.GetErrorCode(),
                 (unsigned) json.GetErrorOffset());
  }
  s.mStatus = GetJsonText(json, json.GetRoot(), statusLabel, false);
  return s.mStatus == expected.GetData();
}

// Whether a server address names the page's server: its parameter value
// (key, else alt key) is the page's. A page address without the parameter
// names no server, so an empty value matches nothing.
static bool IsPageServer(StringPtr url, const String& pageValue, StringPtr key, StringPtr altKey) {
  return pageValue.Length() != 0 && FindURLParam(url, key, altKey) == pageValue;
}

// Parses the object text[from, to) through the work buffer; false (logged)
// when it does not fit or does not parse.
static bool ParseObject(JsonText& json, const char* text, _dword from, _dword to) {
  _dword length = to - from;
  if (length >= _WORK_BUFFER) {
    Log::Failure(L"[MC] Server data object of %u bytes does not fit the %u-byte work buffer, skipped",
                 (unsigned) length, (unsigned) _WORK_BUFFER);
    return false;
  }
  char work[_WORK_BUFFER];
  ::memcpy(work, text + from, length);
  work[length] = 0;
  if (!json.Parse(work, length)) {
    Log::Failure(L"[MC] Server data object at byte %u is no JSON object (error %d)", (unsigned) from,
                 json.GetErrorCode());
    return false;
  }
  return true;
}

void McState::ParseServerData(StringPtr statusLabel, StringPtr expectedStatus, StringPtr imAddressLabel,
                              StringPtr imFlagLabel, StringPtr userTextLabel, StringPtr serverNameLabel,
                              StringPtr logoffLabel, StringPtr pageURL, StringPtr key, StringPtr altKey,
                              StringPtr listNameLabel, StringPtr listURLLabel) {
  McState& s = sState;
  JsonText json;
  if (!ReadStatus(json, statusLabel, expectedStatus)) return;

  const JsonText::Value* root = json.GetRoot();
  const JsonText::Value* object = root;
  if (imFlagLabel.Length() == 0) {
    const JsonText::Value* data = JsonText::FindMember(root, L"data");
    if (data != _null) object = data;
    s.mIMFlag = L"1";
  } else {
    s.mIMFlag = GetJsonText(json, root, imFlagLabel, false);
  }
  s.mIMURL = GetJsonText(json, object, imAddressLabel, false);
  s.mUserText = GetJsonText(json, object, userTextLabel, true);
  if (s.mServerName.Length() == 0) s.mServerName = GetJsonText(json, object, serverNameLabel, true);
  s.mLogoffURL = GetJsonText(json, object, logoffLabel, false);

  String pageValue = FindURLParam(pageURL, key, altKey);
  if (s.mServerURLs.Length() != 0) {
    for (_dword i = 0; i < s.mServerURLs.Length(); ++i) {
      if (IsPageServer(s.mServerURLs[i], pageValue, key, altKey)) {
        if (i < s.mServerNames.Length()) s.mServerName = s.mServerNames[i];
        break;
      }
    }
    return;
  }

  const char* text = (const char*) s.mData.GetBuffer();
  _dword size = s.mData.GetSize();
  int open = FindByte(text, size, '[');
  int close = FindByte(text, size, ']');
  bool listed = false;
  if (open >= 0 && close > open) {
    _dword from = (_dword) open + 1;
    while (from < (_dword) close) {
      // This object ends where ",{" begins the next one (or at the ']').
      _dword to = from;
      while (to < (_dword) close && !(text[to] == ',' && to + 1 < (_dword) close && text[to + 1] == '{')) ++to;
      JsonText entry;
      if (ParseObject(entry, text, from, to)) {
        String name = GetJsonText(entry, entry.GetRoot(), listNameLabel, true);
        String url = GetJsonText(entry, entry.GetRoot(), listURLLabel, false);
        if (name.Length() != 0 && url.Length() != 0) {
          s.mServerNames.Append(name);
          s.mServerURLs.Append(url);
          if (IsPageServer(url, pageValue, key, altKey)) s.mServerName = name;
          if (name == s.mServerName) listed = true;
        }
      }
      from = to + 1;
    }
  }
  if (!listed && s.mServerName.Length() != 0) {
    s.mServerNames.Append(s.mServerName);
    s.mServerURLs.Append(String(pageURL.GetData()));
  }
}

void McState::ParseServerDataShort(StringPtr statusLabel, StringPtr expectedStatus, StringPtr imAddressLabel) {
  McState& s = sState;
  JsonText json;
  if (!ReadStatus(json, statusLabel, expectedStatus)) return;
  const char* text = (const char*) s.mData.GetBuffer();
  _dword size = s.mData.GetSize();
  int open = FindByte(text, size, '{', 1);
  int close = FindByte(text, size, '}');
  if (open < 0 || close < open) return;
  JsonText inner;
  if (!ParseObject(inner, text, (_dword) open, (_dword) close + 1)) return;
  s.mIMURL = GetJsonText(inner, inner.GetRoot(), imAddressLabel, false);
}

}  // namespace Qarno
