// Whole-file and folder operations of the engine's file layer.
//
// Every path is wide text; every operation reports failure only by its
// result (false, 0, an empty text, the all-zero digest), leaves the files it
// opened closed, and writes no log line: callers decide what to report.
// Replacing operations never leave a half-written target in place of the
// original: DecompressFile writes "<path>.tmp" and moves it over the
// original only once it is complete. RemoveDirectoryTree removes junctions
// and other reparse points as links and never deletes what they point at.
// PushCurrentDirectory changes the process-wide current folder: UI thread
// only. GetFullDirectoryPath leaves it alone and may run on any thread.
#pragma once

// The engine's names below are also Windows' A/W switch macros: include
// the system headers first, then drop those macros (use the W functions).
#include <windows.h>
#undef DeleteFile
#undef CopyFile
#undef MoveFile
#undef GetCurrentDirectory

#include "Common/Buffer.h"
#include "Common/Engine.h"
#include "Common/MD5.h"
#include "Common/String.h"

namespace Qarno {
namespace Platform {

// A walk callback: (path relative to the walked folder, user word 1, user
// word 2); the walk cannot be stopped by it.
typedef void (*ListFunc)(const wchar_t* path, _dword user1, _dword user2);

bool FileExists(StringPtr path);
bool DirectoryExists(StringPtr path);

// The whole file into `buffer` (named after the path).
bool ReadFile(StringPtr path, Buffer& buffer);
// Makes the file exactly `size` bytes long (zeros when `data` is null).
bool WriteFile(StringPtr path, const void* data, _dword size);
bool WriteBuffer(const Buffer& buffer, StringPtr path);
bool DeleteFile(StringPtr path);
// Both replace an existing target and make its folder.
bool CopyFile(StringPtr source, StringPtr target);
bool MoveFile(StringPtr source, StringPtr target);
// Replaces `target` by `source` in one move on the same volume, written
// through to the disk before it answers: the target is either the old file
// or the whole new one, never a part.
bool MoveFileThrough(StringPtr source, StringPtr target);
// Same size and the same bytes.
bool CompareFiles(StringPtr path1, StringPtr path2);
// The engine digest of the contents; all zero when unreadable.
MD5Code GetFileMD5(StringPtr path);
// The file begins with a compressed-block header.
bool IsCompressedFile(StringPtr path);
// Replaces a compressed-block file by its contents; true when there was
// nothing to do or the file was replaced. On failure the original stays.
bool DecompressFile(StringPtr path);

String GetCurrentDirectory();
// Makes `path` current (creating it); returns the previous current folder.
String PushCurrentDirectory(StringPtr path);
// Absolute, lower-case, without trailing separator; creates the folder
// (empty when it cannot be made). The current folder stays as it is.
String GetFullDirectoryPath(StringPtr path);
bool CreateDirectoryTree(StringPtr path);
bool RemoveDirectoryTree(StringPtr path);
// Bytes available to the caller on the volume of `path`. A missing folder
// tree is made for the query and then only the folders this call made are
// removed (each only while empty); a drive root or drive-relative path
// ("e:", "e:\\", "e:folder") asks the drive's root and makes nothing.
_qword GetFreeDiskSpace(StringPtr path);

// Number of files (directories) reported to `func` (which may be null).
_dword ListFiles(StringPtr folder, bool recursive, ListFunc func, _dword user1, _dword user2);
_dword ListDirectories(StringPtr folder, ListFunc func, _dword user1, _dword user2);

}  // namespace Platform
}  // namespace Qarno
