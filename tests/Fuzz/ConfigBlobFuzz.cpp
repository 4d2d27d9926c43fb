// "LUC1" configuration blobs through the script manager's RunBuffer.
// Seeds: blobs written field by field (name, string table, a node tree with
// plain and child items and entries, a deeper nest), kept tiny here.
#include <string.h>

#include "Common/Buffer.h"
#include "Fuzz/Fuzz.h"
#include "Script/LuaScriptManager.h"

using namespace Qarno;

namespace {

struct Blob {
  std::string mBytes;
  Blob& U32(_dword v) {
    mBytes.append((const char*) &v, 4);
    return *this;
  }
  Blob& Raw(const std::string& s) {
    mBytes += s;
    return *this;
  }
  Blob& Head(const std::string& name) { return U32(0x3143554C).U32((_dword) name.size()).Raw(name); }
  Blob& Strings(const std::vector<std::string>& list) {
    for (const std::string& s : list) U32((_dword) s.size()).Raw(s);
    return U32(0xFFFFFFFF);
  }
  Blob& Record(_dword items, _dword entries) { return U32(items).U32(entries).Raw(std::string(16, '\0')); }
  Blob& Value(_byte kind, _qword v) {
    mBytes += (char) kind;
    mBytes.append((const char*) &v, 8);
    return *this;
  }
  Blob& ChildItem() { return Raw(std::string(1, '\x04')); }
  Blob& Entry(_byte kind, _dword first) {
    std::string e(24, '\0');
    for (int i = 0; i < 24; ++i) e[i] = (char) (i * 7 + 1);
    memcpy(&e[0], &first, 4);
    e[21] = (char) kind;
    return Raw(e);
  }
};

QarnoFuzz::Corpus Seeds() {
  Blob sample;
  sample.Head("settings").Strings({"alpha", "beta", "alpha", "gamma"}).Record(2, 2);
  sample.Value(1, 0x0000000700000003ull).ChildItem().Record(1, 0).Value(2, 9);
  sample.Entry(3, 0x11223344).Entry(4, 0xDEADBEEF).Record(0, 0);
  Blob nest;
  nest.Head("ui.skin").Strings({"x"});
  for (int i = 0; i < 6; ++i) nest.Record(1, 1).Entry(3, (_dword) i).ChildItem();
  nest.Record(0, 0);
  Blob empty;
  empty.Head("e").Strings({}).Record(0, 0);
  return {sample.mBytes, nest.mBytes, empty.mBytes};
}

LuaScriptManager* sManager = _null;

void Run(const _byte* data, size_t size) {
  // Each loaded blob keeps its own state: start afresh now and then.
  if (sManager != _null && sManager->GetConfigRoots().Length() >= 16) {
    sManager->Release();
    sManager = _null;
  }
  if (sManager == _null) sManager = new LuaScriptManager();
  Buffer buffer;
  if (size > 0) buffer.Assign(data, (_dword) size, false);
  buffer.SetName(L"settings.luc");
  sManager->RunBuffer(buffer, 1);
}

}  // namespace

QARNO_FUZZ_TARGET("config-blob", Seeds, Run, 64, QarnoFuzz::_ALLOWANCE);
