// Whole-file and folder operations over the Windows file API.
//
// Paths are built in fixed buffers of 1024 characters ("%ls\%ls" of a
// folder and a name); a longer path is cut and then simply not found.
// DecompressFile: the decoded bytes go to "<path>.tmp"; only when the
// decoder succeeded and delivered exactly the size that the block header
// announces is the temporary file moved over the original in one step
// (MoveFileEx with replace), so a failure at any point leaves the original
// untouched and removes the temporary file.
#include "Platform/FileSystem.h"

#include <windows.h>

#include "Common/Array.h"
#include "Common/Compression.h"
#include "Common/StringFormatter.h"
#include "Platform/File.h"

namespace Qarno {

static const _dword _PATH_LENGTH = 1024;
static const _dword _BLOCK_SIZE = 65536;

static void JoinPath(wchar_t* out, const wchar_t* folder, const wchar_t* name) {
  StringFormatter::FormatBuffer(out, _PATH_LENGTH, L"%ls\\%ls", folder, name);
}

static bool IsDots(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

bool Platform::FileExists(StringPtr path) {
  DWORD a = ::GetFileAttributesW(path.GetData());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool Platform::DirectoryExists(StringPtr path) {
  DWORD a = ::GetFileAttributesW(path.GetData());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool Platform::ReadFile(StringPtr path, Buffer& buffer) {
  File file;
  if (!file.OpenRead(path) || !file.ReadAll(buffer)) return false;
  buffer.SetName(path);
  return true;
}

bool Platform::WriteFile(StringPtr path, const void* data, _dword size) {
  File file;
  if (!file.OpenWrite(path) && !file.Create(path)) return false;
  if (!file.Truncate(size)) return false;
  if (data != _null && size != 0) {
    if (!file.Seek(0) || !file.Write(data, size)) return false;
  }
  return true;
}

bool Platform::WriteBuffer(const Buffer& buffer, StringPtr path) {
  return WriteFile(path, buffer.GetBuffer(), buffer.GetSize());
}

bool Platform::DeleteFile(StringPtr path) {
  ::SetFileAttributesW(path.GetData(), FILE_ATTRIBUTE_NORMAL);
  return ::DeleteFileW(path.GetData()) != 0;
}

static bool PrepareTarget(StringPtr source, StringPtr target) {
  if (!Platform::FileExists(source)) return false;
  String folder = StringFormatter::GetPathName(target, true);
  if (folder.Length() > 0) Platform::CreateDirectoryTree(folder);
  return true;
}

bool Platform::CopyFile(StringPtr source, StringPtr target) {
  if (!PrepareTarget(source, target)) return false;
  return ::CopyFileW(source.GetData(), target.GetData(), FALSE) != 0;
}

bool Platform::MoveFile(StringPtr source, StringPtr target) {
  if (!PrepareTarget(source, target)) return false;
  return ::MoveFileExW(source.GetData(), target.GetData(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != 0;
}

bool Platform::MoveFileThrough(StringPtr source, StringPtr target) {
  return ::MoveFileExW(source.GetData(), target.GetData(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool Platform::CompareFiles(StringPtr path1, StringPtr path2) {
  File a, b;
  if (!a.OpenRead(path1) || !b.OpenRead(path2)) return false;
  if (a.GetSize() != b.GetSize()) return false;
  static const _dword n = _BLOCK_SIZE;
  _byte* blockA = new _byte[2 * n];
  _byte* blockB = blockA + n;
  bool same = true;
  for (;;) {
    _dword gotA = 0, gotB = 0;
    if (!a.Read(blockA, n, &gotA) || !b.Read(blockB, n, &gotB) || gotA != gotB ||
        ::memcmp(blockA, blockB, gotA) != 0) {
      same = false;
      break;
    }
    if (gotA == 0) break;
  }
  delete[] blockA;
  return same;
}

MD5Code Platform::GetFileMD5(StringPtr path) {
  MD5Code digest;
  File file;
  if (!file.OpenRead(path)) return digest;
  _dword total = (_dword)file.GetSize();
  _byte* block = new _byte[_BLOCK_SIZE];
  bool started = false;
  for (;;) {
    _dword got = 0;
    if (!file.Read(block, _BLOCK_SIZE, &got)) {
      digest.Clear();
      started = true;
      break;
    }
    if (got == 0) break;
    digest = started ? MD5::Continue(digest, block, got, total) : MD5::Calculate(block, got, total);
    started = true;
  }
  if (!started) digest = MD5::Calculate(block, 0, 0);
  delete[] block;
  return digest;
}

bool Platform::IsCompressedFile(StringPtr path) {
  File file;
  _byte header[20];
  if (!file.OpenRead(path) || !file.Read(header, sizeof(header))) return false;
  return Compression::IsCompressed(header, sizeof(header));
}

namespace {
struct StreamSide {
  File* mFile;
  _qword mWritten;
};
}  // namespace

static bool ReadFromFile(void* context, _byte* data, _dword& length) {
  StreamSide* side = (StreamSide*)context;
  if (data == _null) return false;
  _dword got = 0;
  if (!side->mFile->Read(data, length, &got)) return false;
  length = got;
  return true;
}

static bool WriteToFile(void* context, _byte* data, _dword& length) {
  StreamSide* side = (StreamSide*)context;
  if (data == _null) return false;
  if (!side->mFile->Write(data, length)) return false;
  side->mWritten += length;
  return true;
}

bool Platform::DecompressFile(StringPtr path) {
  if (!IsCompressedFile(path)) return true;
  File source;
  if (!source.OpenWrite(path) || source.GetSize() >= 0x80000000ull) return false;
  _byte header[20];
  if (!source.Read(header, sizeof(header)) || !source.Seek(0)) return false;
  _dword expected = header[16] | (header[17] << 8) | (header[18] << 16) | ((_dword)header[19] << 24);
  String temporary = StringFormatter::FormatString(L"%ls.tmp", path.GetData());
  File target;
  if (!target.Create(temporary)) return false;
  StreamSide in = {&source, 0}, out = {&target, 0};
  bool ok = Compression::DecompressStream(ReadFromFile, &in, WriteToFile, &out);
  ok = ok && out.mWritten == expected;
  ok = ok && ::FlushFileBuffers(target.GetHandle()) != 0;
  source.Close();
  target.Close();
  if (ok)
    ok = ::MoveFileExW(temporary.GetData(), path.GetData(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!ok) DeleteFile(temporary);
  return ok;
}

String Platform::GetCurrentDirectory() {
  wchar_t buffer[_PATH_LENGTH];
  DWORD n = ::GetCurrentDirectoryW(_PATH_LENGTH, buffer);
  if (n == 0 || n >= _PATH_LENGTH) return String();
  return String(buffer);
}

String Platform::PushCurrentDirectory(StringPtr path) {
  String previous = GetCurrentDirectory();
  if (!DirectoryExists(path)) CreateDirectoryTree(path);
  ::SetCurrentDirectoryW(path.GetData());
  return previous;
}

// Resolved as the system resolves a path against the current folder,
// without making it current: storage lookups call this from worker threads.
String Platform::GetFullDirectoryPath(StringPtr path) {
  String result;
  if (path.Length() > 0) {
    if (!DirectoryExists(path) && !CreateDirectoryTree(path)) return String();
    wchar_t buffer[_PATH_LENGTH];
    DWORD n = ::GetFullPathNameW(path.GetData(), _PATH_LENGTH, buffer, _null);
    if (n == 0 || n >= _PATH_LENGTH) return String();
    result = buffer;
  } else {
    result = GetCurrentDirectory();
  }
  result.Lowercase();
  while (result.Length() > 0) {
    wchar_t last = result.GetData()[result.Length() - 1];
    if (last != L'\\' && last != L'/') break;
    result.Remove(result.Length() - 1, 1);
  }
  return result;
}

// Creates the missing folders of `path`, parents first. When `made` is
// given, each folder this call created is recorded there, so that exactly
// those can be removed again.
static bool MakeFolders(StringPtr path, Array<String>* made) {
  _dword length = path.Length();
  if (length == 0) return false;
  if (Platform::DirectoryExists(path)) return true;
  const wchar_t* text = path.GetData();
  if (text[length - 1] == L':') return true;
  if (length >= _PATH_LENGTH) return false;
  wchar_t part[_PATH_LENGTH];
  for (_dword i = 1; i <= length; i++) {
    if (i < length && text[i] != L'\\' && text[i] != L'/') continue;
    if (text[i - 1] == L':' || text[i - 1] == L'\\' || text[i - 1] == L'/') continue;
    String::CopyWide(part, text, i);
    if (Platform::DirectoryExists(part)) continue;
    if (!::CreateDirectoryW(part, _null)) return i < length ? false : Platform::DirectoryExists(part);
    if (made != _null) made->Append(String(part));
  }
  return true;
}

bool Platform::CreateDirectoryTree(StringPtr path) { return MakeFolders(path, _null); }

// Removes a folder's contents and the folder. A reparse point (junction,
// directory symbolic link, mount point) is removed as a link only: its
// target's contents are never touched.
static bool RemoveTree(const wchar_t* folder) {
  DWORD attributes = ::GetFileAttributesW(folder);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    wchar_t pattern[_PATH_LENGTH];
    JoinPath(pattern, folder, L"*.*");
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW(pattern, &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        if (IsDots(data.cFileName)) continue;
        wchar_t entry[_PATH_LENGTH];
        JoinPath(entry, folder, data.cFileName);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          RemoveTree(entry);
        } else {
          ::SetFileAttributesW(entry, FILE_ATTRIBUTE_NORMAL);
          ::DeleteFileW(entry);
        }
      } while (::FindNextFileW(find, &data));
      ::FindClose(find);
    }
    ::SetFileAttributesW(folder, FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_DIRECTORY);
  }
  return ::RemoveDirectoryW(folder) != 0;
}

bool Platform::RemoveDirectoryTree(StringPtr path) {
  if (path.Length() == 0) return false;
  return RemoveTree(path.GetData());
}

// A path on a drive ("x:...") that names the drive root or is relative to
// the drive's current folder: the query goes to the root, nothing is made.
static bool IsDrivePath(StringPtr path) {
  const wchar_t* text = path.GetData();
  if (path.Length() < 2 || text[1] != L':') return false;
  return path.Length() == 2 || (text[2] != L'\\' && text[2] != L'/') || path.Length() == 3;
}

_qword Platform::GetFreeDiskSpace(StringPtr path) {
  String query(path.GetData());
  // The folders this call made, parents first; only they are removed.
  Array<String> made;
  if (IsDrivePath(path)) {
    wchar_t root[4] = {path.GetData()[0], L':', L'\\', 0};
    query = root;
  } else if (!DirectoryExists(path)) {
    MakeFolders(path, &made);
  }
  ULARGE_INTEGER available;
  _qword result = 0;
  if (::GetDiskFreeSpaceExW(query.GetData(), &available, _null, _null)) result = available.QuadPart;
  // Deepest first, each on its own and only while empty: a folder that
  // was filled meanwhile stays, and so do its parents.
  for (_dword i = made.Length(); i > 0; i--) {
    if (!::RemoveDirectoryW(made[i - 1].GetData())) break;
  }
  return result;
}

// Walks `folder` (no trailing separator), reporting entries under `prefix`.
static _dword Walk(const wchar_t* folder, const wchar_t* prefix, bool files, bool recursive,
                   Platform::ListFunc func, _dword user1, _dword user2) {
  wchar_t pattern[_PATH_LENGTH];
  JoinPath(pattern, folder, L"*.*");
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW(pattern, &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  _dword count = 0;
  // Sub-folders are walked after the folder's own files.
  struct Sub {
    wchar_t mName[MAX_PATH];
  };
  Sub* subs = _null;
  _dword subCount = 0, subCapacity = 0;
  do {
    if (IsDots(data.cFileName)) continue;
    bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (directory == !files) {
      wchar_t reported[_PATH_LENGTH];
      if (prefix[0] != 0)
        JoinPath(reported, prefix, data.cFileName);
      else
        String::CopyWide(reported, data.cFileName, (_dword)-1);
      count++;
      if (func != _null) func(reported, user1, user2);
    }
    if (files && recursive && directory) {
      if (subCount == subCapacity) {
        subCapacity = subCapacity == 0 ? 16 : subCapacity * 2;
        Sub* grown = new Sub[subCapacity];
        if (subs != _null) ::memcpy(grown, subs, subCount * sizeof(Sub));
        delete[] subs;
        subs = grown;
      }
      String::CopyWide(subs[subCount++].mName, data.cFileName, (_dword)-1);
    }
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  for (_dword i = 0; i < subCount; i++) {
    wchar_t subFolder[_PATH_LENGTH], subPrefix[_PATH_LENGTH];
    JoinPath(subFolder, folder, subs[i].mName);
    if (prefix[0] != 0)
      JoinPath(subPrefix, prefix, subs[i].mName);
    else
      String::CopyWide(subPrefix, subs[i].mName, (_dword)-1);
    count += Walk(subFolder, subPrefix, files, recursive, func, user1, user2);
  }
  delete[] subs;
  return count;
}

static String TrimSeparators(StringPtr folder) {
  String text(folder.GetData());
  text.TrimRight(L"\\/");
  return text;
}

_dword Platform::ListFiles(StringPtr folder, bool recursive, ListFunc func, _dword user1, _dword user2) {
  String root = TrimSeparators(folder);
  if (root.Length() == 0) return 0;
  return Walk(root.GetData(), L"", true, recursive, func, user1, user2);
}

_dword Platform::ListDirectories(StringPtr folder, ListFunc func, _dword user1, _dword user2) {
  String root = TrimSeparators(folder);
  if (root.Length() == 0) return 0;
  return Walk(root.GetData(), L"", false, false, func, user1, user2);
}

}  // namespace Qarno
