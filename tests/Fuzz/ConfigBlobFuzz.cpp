// "LUC1" configuration blobs through the script manager's RunBuffer.
// Seeds: blobs written field by field (name, string table, a node tree with
// plain and child items and entries, a deeper nest), kept tiny here and
// written with the configuration tests' blob writer.
#include <string.h>

#include "Common/Buffer.h"
#include "Fuzz/Fuzz.h"
#include "Script/LuaScriptManager.h"
#include "Support/ConfigBlob.h"

using namespace Qarno;
using QarnoTest::Blob;

namespace {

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
  return {sample.bytes, nest.bytes, empty.bytes};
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
