// The pairing of a page's collected attribute text (name and value lines)
// into parameters, the bytes read as UTF-16 and as UTF-8 text. Seeds: the
// text the browser host collects, "name\nvalue\n" per element (built by
// the host from the live page, so kept tiny here): form fields with
// spaces and tabs to trim, an empty value, and an odd last line.
#include <vector>

#include "Common/StringEncoding.h"
#include "Fuzz/Fuzz.h"
#include "Launcher/Pages/WebWindow.h"

using namespace Qarno;

namespace {

std::string Utf16(const std::wstring& text) { return std::string((const char*) text.data(), 2 * text.size()); }

QarnoFuzz::Corpus Seeds() {
  const std::wstring form = L"user\nplayer one\n  server \n\t127.0.0.1:8080\t\nremember\n\n";
  const std::string utf8 = "name\n\xD0\xB8\xD0\xBC\xD1\x8F\nzone\n\xE5\x8C\x97\xE4\xBA\xAC\nlast";
  return {Utf16(form), Utf16(L"a\nb\nc"), utf8, Utf16(L"\n\n\n")};
}

void Pair(const std::vector<wchar_t>& text) {
  Array<PageParam> pairs;
  WebWindow::PairParams(text.data(), pairs);
  _dword lines = 1;
  for (size_t i = 0; text[i] != 0; i++) lines += text[i] == L'\n';
  if (pairs.Length() > lines / 2) QarnoFuzz::Fail("more pairs than the text has lines");
  for (_dword i = 0; i < pairs.Length(); i++) {
    for (const String* part : {&pairs[i].mKey, &pairs[i].mValue}) {
      _dword n = part->Length();
      const wchar_t* p = part->GetData();
      if (part->FindChar(L'\n') >= 0) QarnoFuzz::Fail("a pair's part runs across lines");
      if (n > 0 && (p[0] == L' ' || p[0] == L'\t' || p[n - 1] == L' ' || p[n - 1] == L'\t'))
        QarnoFuzz::Fail("a pair's part is not trimmed");
    }
  }
}

void Run(const _byte* data, size_t size) {
  std::vector<wchar_t> text(size / 2 + 1, 0);
  for (size_t i = 0; i < size / 2; i++) text[i] = (wchar_t) (data[2 * i] | (data[2 * i + 1] << 8));
  Pair(text);
  text.assign(size + 1, 0);
  StringEncoding::UTF8ToUTF16(text.data(), (_dword) text.size(), (const char*) data, (int) size);
  Pair(text);
}

}  // namespace

QARNO_FUZZ_TARGET("page-params", Seeds, Run, 64, QarnoFuzz::_ALLOWANCE);
