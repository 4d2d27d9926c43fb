// Address helpers: a parameter's value in a page address, and the host.
#include <gtest/gtest.h>

#include <string>

#include "Launcher/Text/UrlText.h"

using namespace Qarno;

namespace {
std::wstring W(const String& s) { return std::wstring(s.GetData(), s.Length()); }
}  // namespace

TEST(UrlText, FindURLParamAtParameterBoundariesOnly) {
  struct Case {
    const wchar_t* text;
    const wchar_t* key;
    const wchar_t* alt;
    const wchar_t* value;
  } cases[] = {
      {L"http://g.example/play?zone=123&x=1", L"zone", L"sid", L"123"},
      {L"zone=7_a-b", L"zone", L"", L"7_a"},                           // the start; a run of word characters
      {L"http://g/p?a=1&zone=42#top", L"zone", L"", L"42"},
      {L"http://g/p?subzone=1&zone=5", L"zone", L"", L"5"},            // not inside another name
      {L"http://g/p?subzone=1", L"zone", L"", L""},
      {L"http://g/p?sid=88", L"zone", L"sid", L"88"},                  // the alt key
      {L"http://g/p?zone=1&sid=88", L"zone", L"sid", L"1"},            // the key first
      {L"http://g/p?Zone=1", L"zone", L"", L""},                       // case-sensitive
      {L"http://g/p?zone=", L"zone", L"", L""},                        // no value
      {L"http://g/p?a.b=9&axb=3", L"a.b", L"", L"9"},                  // pattern characters stand for themselves
      {L"http://g/p?axb=3", L"a.b", L"", L""},
      {L"http://g/p?z(1=4", L"z(1", L"", L"4"},                        // a key that would not compile
      {L"http://g/p?zone=1", L"", L"", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value, W(FindURLParam(c.text, c.key, c.alt))) << c.text << " / " << c.key;
  }
}

TEST(UrlText, GetHostOfURL) {
  struct Case {
    const wchar_t* url;
    const wchar_t* host;
  } cases[] = {
      {L"http://info.example.com:8080/api/server?x=1", L"info.example.com"},
      {L"info.example.com:81/api", L"info.example.com"},                 // no scheme
      {L"http://httpbin.example/x", L"httpbin.example"},                 // a host that begins with "http"
      {L"httpbin.example/x", L"httpbin.example"},
      {L"http:///x", L"x"},
      {L"", L""},
      {L"http://", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.host, W(GetHostOfURL(c.url))) << c.url;
}
