// A fresh folder under the (sandboxed) temporary folder, removed with
// everything inside when the test ends. Test code only.
#pragma once

#include <windows.h>

#include <string>

namespace QarnoTest {

class TempFolder {
 public:
  explicit TempFolder(const wchar_t* tag) {
    wchar_t base[MAX_PATH];
    ::GetTempPathW(MAX_PATH, base);
    // The process id keeps parallel test programs apart and the counter keeps folders within one
    // program apart: tag "zip" in process 1234 gives qarno-zip-1234-1, then qarno-zip-1234-2.
    static int sCount = 0;
    mPath = std::wstring(base) + L"qarno-" + tag + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
            std::to_wstring(++sCount);
    while (!mPath.empty() && mPath.back() == L'\\') mPath.pop_back();
    // Process ids get reused, so a folder left by an earlier run may have this name;
    // CreateDirectoryW would fail on it and keep its old files.
    Remove(mPath);
    ::CreateDirectoryW(mPath.c_str(), nullptr);
  }
  ~TempFolder() { Remove(mPath); }
  const std::wstring& Path() const { return mPath; }
  std::wstring operator/(const std::wstring& name) const { return mPath + L"\\" + name; }

  static void WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD put = 0;
    // CREATE_ALWAYS has already cut the file to zero length, so empty input needs no write.
    if (!bytes.empty()) ::WriteFile(h, bytes.data(), (DWORD)bytes.size(), &put, nullptr);
    ::CloseHandle(h);
  }
  // The whole file (read while others may still write it); false when missing.
  static bool TryReadBytes(const std::wstring& path, std::string& out) {
    // Sharing must allow write access, or the open fails while a writer still holds the file.
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    out.clear();
    if (h == INVALID_HANDLE_VALUE) return false;
    char block[65536];
    DWORD got;
    while (::ReadFile(h, block, sizeof(block), &got, nullptr) && got > 0) out.append(block, got);
    ::CloseHandle(h);
    return true;
  }
  static std::string ReadBytes(const std::wstring& path) {
    std::string out;
    // An absent file yields this text, so a comparison with expected bytes fails readably.
    return TryReadBytes(path, out) ? out : "<missing>";
  }
  static bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

 private:
  // Plain recursive removal that never follows links (test clean-up).
  static void Remove(const std::wstring& path) {
    DWORD a = ::GetFileAttributesW(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return;
    // A directory link is not entered; only the link itself is removed below, so its target keeps
    // its files.
    if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
      WIN32_FIND_DATAW d;
      HANDLE f = ::FindFirstFileW((path + L"\\*").c_str(), &d);
      if (f != INVALID_HANDLE_VALUE) {
        do {
          std::wstring n = d.cFileName;
          // Following these two entries would recurse into this same folder or climb to its
          // parent.
          if (n != L"." && n != L"..") Remove(path + L"\\" + n);
        } while (::FindNextFileW(f, &d));
        ::FindClose(f);
      }
    }
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    // RemoveDirectoryW takes only an empty folder, so the children had to go first.
    if (a & FILE_ATTRIBUTE_DIRECTORY)
      ::RemoveDirectoryW(path.c_str());
    else
      ::DeleteFileW(path.c_str());
  }
  std::wstring mPath;
};

}  // namespace QarnoTest
