// Helpers of the storage tests: a manager per test in a temporary folder,
// byte patterns, and the hash pack's records read straight from the file.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Common/Buffer.h"
#include "Common/MD5.h"
#include "Platform/FileSystem.h"
#include "Storage/HashArchive.h"
#include "Storage/IDataArchive.h"
#include "Storage/IDataStream.h"
#include "Storage/PackScramble.h"
#include "Storage/ResourceManager.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

namespace QarnoTest {

using Qarno::_dword;

// n bytes that differ with the seed.
inline std::string Pattern(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++) s[i] = (char) ((i * 31 + seed * 7 + (i >> 8)) & 0xFF);
  return s;
}

inline Qarno::MD5Code DigestOf(const std::string& bytes) {
  return Qarno::MD5::Calculate(bytes.data(), (_dword) bytes.size());
}

inline _dword Word(const std::string& file, size_t at) {
  _dword w = 0;
  if (at + 4 <= file.size()) memcpy(&w, file.data() + at, 4);
  return w;
}

// One archive image record (before compression) appended to `out`.
inline void AppendImageRecord(std::string& out, const std::wstring& name, const std::string& data) {
  _dword l = (_dword) name.size(), d = (_dword) data.size();
  out.append((const char*) &l, 4);
  out.append((const char*) name.c_str(), 2 * (name.size() + 1));
  out.append((const char*) &d, 4);
  out += data;
}

// Record `index` of a pack file starting at 0, descrambled.
inline Qarno::PackItem RecordOf(const std::string& file, _dword index) {
  Qarno::PackItem item{};
  size_t at = 40 + 72 * (size_t) index;
  if (at + 72 <= file.size()) memcpy(&item, file.data() + at, 72);
  Qarno::ScrambleBytes(&item, 72, Qarno::RecordKeyByte(72 * index));
  return item;
}

// Number of records of a pack with the given magic.
inline int CountRecords(const std::string& file, _dword magic, bool withChunk = false) {
  int n = 0;
  for (_dword i = 0; i < Word(file, 36); i++) {
    Qarno::PackItem r = RecordOf(file, i);
    if (r.mMagicCode == magic && (!withChunk || r.mChunkOffset != 0)) n++;
  }
  return n;
}

// The whole stream as text; "<null>" without a stream. Releases it.
inline std::string ReadAndRelease(Qarno::IResourceManager* manager, Qarno::IDataStream* stream,
                                  bool decompress = false) {
  if (stream == nullptr) return "<null>";
  Qarno::Buffer buffer;
  std::string out = stream->ReadAll(buffer, decompress) ? std::string((const char*) buffer.GetBuffer(), buffer.GetSize())
                                                         : "<unreadable>";
  manager->ReleaseStream(stream);
  return out;
}

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mManager = new Qarno::ResourceManager();
    mSavedFolder = Qarno::Platform::PushCurrentDirectory(mFolder.Path().c_str());
  }
  void TearDown() override {
    if (mManager != nullptr) mManager->Release();
    Qarno::Platform::PushCurrentDirectory(mSavedFolder);
    EXPECT_EQ(Qarno::GetEngine()->mResourceManager, nullptr);
  }
  std::wstring Path(const std::wstring& name) const { return mFolder / name; }
  std::string Load(const std::wstring& name, bool decompress = false) {
    return ReadAndRelease(mManager, mManager->OpenStream(name.c_str()), decompress);
  }
  bool Write(Qarno::IDataArchive* archive, const std::wstring& name, const std::string& bytes) {
    return archive->WriteResource(name.c_str(), bytes.data(), (_dword) bytes.size(), DigestOf(bytes));
  }
  std::string LoadFrom(Qarno::IDataArchive* archive, const std::wstring& name, bool decompress = false) {
    return ReadAndRelease(mManager, archive->OpenStream(name.c_str()), decompress);
  }

  LogCapture mLog;
  TempFolder mFolder{L"storage"};
  Qarno::ResourceManager* mManager = nullptr;
  Qarno::String mSavedFolder;
};

}  // namespace QarnoTest
