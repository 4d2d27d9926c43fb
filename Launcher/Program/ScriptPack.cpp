// QarnoScriptPack - build-time tool: compiles one Lua script to bytecode
// with the project's own (patched) runtime and writes it as an engine
// compressed block (LZMA), the form in which the launcher carries
// "launcher.lua".
//
//   QarnoScriptPack.exe <script.lua> <output> <chunk name>
//
// It runs on the target platform (under Wine when cross-building), so the
// bytecode is exactly what the launcher's runtime accepts. Errors go to
// stderr and give exit code 1; a syntax error names the script's line.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <lua.hpp>

#include "Common/Buffer.h"
#include "Common/Compression.h"

static int AppendChunk(lua_State*, const void* bytes, size_t size, void* data) {
  Qarno::Buffer* out = (Qarno::Buffer*) data;
  return out->Append(bytes, (Qarno::_dword) size) ? 0 : 1;
}

static bool ReadAll(const char* path, Qarno::Buffer& buffer) {
  FILE* f = fopen(path, "rb");
  if (f == nullptr) return false;
  char block[65536];
  size_t n;
  bool ok = true;
  while (ok && (n = fread(block, 1, sizeof(block), f)) > 0) ok = buffer.Append(block, (Qarno::_dword) n);
  fclose(f);
  return ok;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: QarnoScriptPack <script.lua> <output> <chunk name>\n");
    return 2;
  }
  Qarno::Buffer source;
  if (!ReadAll(argv[1], source) || source.GetSize() == 0) {
    fprintf(stderr, "QarnoScriptPack: cannot read %s\n", argv[1]);
    return 1;
  }
  lua_State* L = luaL_newstate();
  if (L == nullptr) return 1;
  std::string name = std::string("@") + argv[3];
  if (luaL_loadbuffer(L, (const char*) source.GetBuffer(), source.GetSize(), name.c_str()) != 0) {
    fprintf(stderr, "QarnoScriptPack: %s\n", lua_tostring(L, -1));
    lua_close(L);
    return 1;
  }
  Qarno::Buffer code;
  bool dumped = lua_dump(L, AppendChunk, &code) == 0 && code.GetSize() != 0;
  lua_close(L);
  if (!dumped || !Qarno::Compression::Compress(code, true)) {
    fprintf(stderr, "QarnoScriptPack: cannot compile or pack %s\n", argv[1]);
    return 1;
  }
  FILE* out = fopen(argv[2], "wb");
  bool written = out != nullptr && fwrite(code.GetBuffer(), 1, code.GetSize(), out) == code.GetSize();
  if (out != nullptr && fclose(out) != 0) written = false;
  if (!written) {
    fprintf(stderr, "QarnoScriptPack: cannot write %s\n", argv[2]);
    remove(argv[2]);
    return 1;
  }
  return 0;
}
