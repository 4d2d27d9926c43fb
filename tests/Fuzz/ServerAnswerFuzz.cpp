// The portal's server-information answer, through the full and the short
// reader of the server data. Seeds: an answer with a "data" member and a
// server list (escapes, raw UTF-8, a duplicate member), an answer with the
// short form's inner object, and a list entry that runs past the work
// buffer.
#include "Fuzz/Fuzz.h"
#include "Launcher/Net/McState.h"

using namespace Qarno;

namespace {

QarnoFuzz::Corpus Seeds() {
  return {
      R"({"status":"1","data":{"imurl":"http://im/x","nick":"B\u00f6b \"x\"","server":"S1","logoff":"http:\/\/off"},)"
      R"("list":[{"name":"One","url":"http://g/p?zone=1"},{"name":"\u4e8c","name":"dup","url":"http://g/p?sid=2"},)"
      "{\"name\":\"\xe4\xb8\x89\",\"url\":\"http://g/p?zone=3\"}]}",
      R"({"status":1,"vip":{"imurl":"http://im/v","n":12.5e3},"list":[]})",
      R"({"status":"1","list":[{"name":"Big","url":")" + std::string(1100, 'p') + R"("},{"name":"S","url":"u"}]})",
  };
}

void Reset() {
  McState& s = McState::sState;
  s.mStatus = s.mUserText = s.mIMFlag = s.mIMURL = s.mServerName = s.mLogoffURL = String();
  s.mServerNames = Array<String>();
  s.mServerURLs = Array<String>();
}

void Run(const _byte* data, size_t size) {
  McState& s = McState::sState;
  Reset();
  s.mData.Release();
  if (size > 0) s.mData.Assign(data, (_dword) size, true);
  McState::ParseServerData(L"status", L"1", L"imurl", L"", L"nick", L"server", L"logoff",
                           L"http://g/p?zone=2", L"zone", L"sid", L"name", L"url");
  if (s.mServerNames.Length() != s.mServerURLs.Length()) QarnoFuzz::Fail("server names and addresses differ in number");
  // Each entry is an object of at least {"name":..,"url":..} bytes, plus the current server.
  if (s.mServerNames.Length() > size / 8 + 1) QarnoFuzz::Fail("more servers than the answer can hold");
  for (_dword i = 0; i < s.mServerNames.Length(); ++i) {
    if (s.mServerNames[i].Length() == 0 || s.mServerNames[i].Length() > 1023) QarnoFuzz::Fail("server name length");
  }
  McState::ParseServerDataShort(L"status", L"1", L"imurl");
  if (s.mIMURL.Length() > 1023) QarnoFuzz::Fail("IM address over 1023 characters");
  Reset();
  s.mData.Release();
}

}  // namespace

QARNO_FUZZ_TARGET("server-answers", Seeds, Run, 96, QarnoFuzz::_ALLOWANCE);
