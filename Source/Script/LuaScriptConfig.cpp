// Configuration blobs: loading, publishing and saving "LUC1" files.
//
// Layout (little-endian): the magic, the name's byte length and bytes, the
// string table ({length, bytes} records ended by 0xFFFFFFFF), then the
// root's node image: the 24-byte node record, each item as its kind byte
// and either the child's image (kind 4) or 8 value bytes, then each entry
// as its 24 bytes followed by the child's image when its byte 21 is 4.
//
// Design notes:
// - A blob comes from a file: every count and length is checked against
//   the bytes that are left before anything is allocated for it, nesting is
//   bounded, and the name must be a Lua name (identifiers joined by dots)
//   before it is pasted into the line of Lua that boxes the tree. A blob
//   that fails any check is reported with one line and leaves nothing: the
//   configuration state is closed and the partial tree freed.
// - The tree is built with every node linked into its parent as soon as it
//   is allocated, so freeing the root frees whatever was read.
// - The configuration state's stack is built by one native function run
//   protected with all of its results kept: the strings land at the stack
//   indexes of their numbers and the runtime's memory errors cannot end the
//   process. Publishing into the current state runs protected too.
#include <lua.hpp>
#include <string.h>

#include "Common/Buffer.h"
#include "Common/Log.h"
#include "Common/StringEncoding.h"
#include "Platform/File.h"
#include "Script/ConfigNode.h"
#include "Script/LuaScriptManager.h"

namespace Qarno {

namespace {

const _dword _STRING_TABLE_END = 0xFFFFFFFF;
const _dword _NAME_BUFFER = 1024;
// Smallest file image of one item (kind byte and value) and one entry.
const _qword _ITEM_BYTES = 9;

// The blob's bytes from a cursor to the end; a read that does not fit
// fails and moves nothing.
struct ConfigReader {
  const _byte* mAt;
  const _byte* mEnd;

  _dword Left() const { return (_dword) (mEnd - mAt); }
  bool Take(void* out, _dword n) {
    if (n > Left()) return false;
    memcpy(out, mAt, n);
    mAt += n;
    return true;
  }
  bool Word(_dword& value) { return Take(&value, 4); }
};

ConfigNode* ItemChild(const ConfigNode* node, int i) {
  ConfigNode* child = _null;
  memcpy(&child, &node->mItemValues[i], sizeof(child));
  return child;
}

ConfigNode* EntryChild(const _byte* entry) {
  ConfigNode* child = _null;
  memcpy(&child, entry, sizeof(child));
  return child;
}

// Frees a tree bottom-up: children, kinds, values, entries, the node.
void FreeConfigNode(ConfigNode* node) {
  if (node == _null) return;
  for (int i = 0; i < node->mItemCount; ++i) {
    if (node->mItemKinds[i] == _CONFIG_CHILD) FreeConfigNode(ItemChild(node, i));
  }
  for (int i = 0; i < node->mEntryCount; ++i) {
    const _byte* entry = node->mEntries + i * _CONFIG_ENTRY_SIZE;
    if (entry[_CONFIG_ENTRY_KIND] == _CONFIG_CHILD) FreeConfigNode(EntryChild(entry));
  }
  delete[] node->mItemKinds;
  delete[] node->mItemValues;
  delete[] node->mEntries;
  delete node;
}

// Reads one node image into `slot`, which receives the node as soon as it
// exists (so a failure deeper down still leaves it linked for freeing).
bool ReadConfigNode(ConfigReader& reader, ConfigNode*& slot, lua_State* owner, _dword depth) {
  if (depth > _CONFIG_MAX_DEPTH) return false;
  _byte record[sizeof(ConfigNode)];
  if (!reader.Take(record, sizeof(record))) return false;
  int items = 0, entries = 0;
  memcpy(&items, record, 4);
  memcpy(&entries, record + 4, 4);
  if (items < 0 || entries < 0) return false;
  if ((_qword) items * _ITEM_BYTES + (_qword) entries * _CONFIG_ENTRY_SIZE > reader.Left()) return false;

  ConfigNode* node = new ConfigNode{items, entries, _null, _null, _null, owner};
  if (items > 0) {
    node->mItemKinds = new _byte[items]();
    node->mItemValues = new _qword[items]();
  }
  if (entries > 0) node->mEntries = new _byte[entries * _CONFIG_ENTRY_SIZE]();
  slot = node;

  for (int i = 0; i < items; ++i) {
    _byte kind = 0;
    if (!reader.Take(&kind, 1)) return false;
    node->mItemKinds[i] = kind;
    if (kind != _CONFIG_CHILD) {
      if (!reader.Take(&node->mItemValues[i], 8)) return false;
      continue;
    }
    ConfigNode* child = _null;
    bool read = ReadConfigNode(reader, child, owner, depth + 1);
    memcpy(&node->mItemValues[i], &child, sizeof(child));
    if (!read) return false;
  }
  for (int i = 0; i < entries; ++i) {
    _byte* entry = node->mEntries + i * _CONFIG_ENTRY_SIZE;
    if (!reader.Take(entry, _CONFIG_ENTRY_SIZE)) return false;
    if (entry[_CONFIG_ENTRY_KIND] != _CONFIG_CHILD) continue;
    ConfigNode* child = _null;
    memcpy(entry, &child, sizeof(child));  // the writer's address means nothing here
    bool read = ReadConfigNode(reader, child, owner, depth + 1);
    memcpy(entry, &child, sizeof(child));
    if (!read) return false;
  }
  return true;
}

struct ConfigLoad {
  ConfigReader mReader;
  ConfigNode* mRoot;
  bool mBroken;
};

// Runs in the new configuration state, protected, with the load as its
// light userdata. Leaves the userdata of the root at index 1 and string k
// at index k, and answers them all as results.
int LoadConfigBody(lua_State* L) {
  ConfigLoad* load = (ConfigLoad*) lua_touserdata(L, 1);
  lua_settop(L, 0);
  lua_newtable(L);  // index 1 until the end: string -> number
  ConfigReader& reader = load->mReader;
  int next = 2;
  _dword length = 0;
  while (reader.Word(length) && length != _STRING_TABLE_END) {
    // Each string keeps a stack slot: refused when the stack is full.
    if (length > reader.Left() || !lua_checkstack(L, 3)) {
      load->mBroken = true;
      return 0;
    }
    lua_pushlstring(L, (const char*) reader.mAt, length);
    reader.mAt += length;
    lua_pushvalue(L, -1);
    lua_rawget(L, 1);
    bool known = !lua_isnil(L, -1);
    lua_pop(L, known ? 2 : 1);
    if (known) continue;
    lua_pushvalue(L, -1);
    lua_pushinteger(L, next++);
    lua_rawset(L, 1);
  }
  if (!ReadConfigNode(reader, load->mRoot, L, 1)) {
    load->mBroken = true;
    return 0;
  }
  _dword* box = (_dword*) lua_newuserdata(L, 12);
  box[0] = 0;
  box[1] = 0;
  memcpy(box + 2, &load->mRoot, 4);
  lua_replace(L, 1);  // the numbering table goes
  return lua_gettop(L);
}

struct ConfigPublish {
  void* mRoot;
  const char* mHost;
  bool mDone;
};

// Runs protected in the current state: field 1 of the globals' metatable
// receives the root under the host name.
int PublishConfigBody(lua_State* L) {
  ConfigPublish* publish = (ConfigPublish*) lua_touserdata(L, 1);
  if (!lua_getmetatable(L, LUA_GLOBALSINDEX)) return 0;
  lua_rawgeti(L, -1, 1);
  if (!lua_istable(L, -1)) return 0;
  lua_pushlightuserdata(L, publish->mRoot);
  lua_rawsetfield(L, -2, publish->mHost, -1);
  publish->mDone = true;
  return 0;
}

bool IsKeyword(const char* word, size_t length) {
  static const char* const sKeywords[] = {"and",  "break",  "do",    "else", "elseif", "end",   "false",
                                          "for",  "function", "goto", "if",   "in",     "local", "nil",
                                          "not",  "or",     "repeat", "return", "then", "true",  "until",
                                          "while"};
  for (const char* keyword : sKeywords) {
    if (strlen(keyword) == length && memcmp(keyword, word, length) == 0) return true;
  }
  return false;
}

bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// One or more ASCII identifiers joined by dots, none of them a keyword:
// the only names that may be pasted into the boxing line.
bool IsConfigName(const char* name) {
  const char* p = name;
  for (;;) {
    const char* word = p;
    if (!IsNameStart(*p)) return false;
    while (IsNameChar(*p)) ++p;
    if (IsKeyword(word, (size_t) (p - word))) return false;
    if (*p == 0) return true;
    if (*p++ != '.') return false;
  }
}

void Put(Array<_byte>& out, const void* bytes, _dword n) {
  const _byte* b = (const _byte*) bytes;
  for (_dword i = 0; i < n; ++i) out.Append(b[i]);
}

void PutWord(Array<_byte>& out, _dword value) { Put(out, &value, 4); }

// The node image of a tree; false for a missing child or a tree deeper
// than a blob may be.
bool PutConfigNode(Array<_byte>& out, const ConfigNode* node, _dword depth) {
  if (node == _null || depth > _CONFIG_MAX_DEPTH) return false;
  Put(out, node, sizeof(ConfigNode));
  for (int i = 0; i < node->mItemCount; ++i) {
    _byte kind = node->mItemKinds[i];
    Put(out, &kind, 1);
    if (kind != _CONFIG_CHILD)
      Put(out, &node->mItemValues[i], 8);
    else if (!PutConfigNode(out, ItemChild(node, i), depth + 1))
      return false;
  }
  for (int i = 0; i < node->mEntryCount; ++i) {
    const _byte* entry = node->mEntries + i * _CONFIG_ENTRY_SIZE;
    Put(out, entry, _CONFIG_ENTRY_SIZE);
    if (entry[_CONFIG_ENTRY_KIND] == _CONFIG_CHILD && !PutConfigNode(out, EntryChild(entry), depth + 1))
      return false;
  }
  return true;
}

// The strings at stack indexes 2, 3, ... of a configuration state, up to
// the first index that holds no string or number.
void PutStrings(Array<_byte>& out, lua_State* C) {
  for (int k = 2; C != _null; ++k) {
    int type = lua_type(C, k);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) break;
    size_t length = 0;
    const char* text = _null;
    if (type == LUA_TSTRING) {
      text = lua_tolstring(C, k, &length);
      PutWord(out, (_dword) length);
      Put(out, text, (_dword) length);
      continue;
    }
    // A number is written as its text without turning the slot into one.
    if (!lua_checkstack(C, 1)) break;
    lua_pushvalue(C, k);
    text = lua_tolstring(C, -1, &length);
    PutWord(out, (_dword) length);
    Put(out, text, (_dword) length);
    lua_pop(C, 1);
  }
  PutWord(out, _STRING_TABLE_END);
}

}  // namespace

void* LuaScriptManager::LoadConfigNodes(const _byte* start, const _byte* end, const char* hostName) {
  if (start == _null || end == _null || start > end) return _null;
  lua_State* C = luaL_newstate();
  if (C == _null) {
    Log::Trace(L"[LS] Can't open new lua state");
    return _null;
  }
  ConfigLoad load = {{start, end}, _null, false};
  lua_pushcfunction(C, &LoadConfigBody);
  lua_pushlightuserdata(C, &load);
  bool loaded = lua_pcall(C, 1, LUA_MULTRET, 0) == 0 && !load.mBroken;
  ConfigPublish publish = {load.mRoot, hostName, false};
  if (loaded) {
    lua_gc(C, LUA_GCCOLLECT, 0);
    loaded = lua_cpcall(mLuaState, &PublishConfigBody, &publish) == 0 && publish.mDone;
  }
  if (!loaded) {
    lua_close(C);
    FreeConfigNode(load.mRoot);
    Log::Trace(L"[LS] Load config nodes failed");
    return _null;
  }
  return load.mRoot;
}

Variable LuaScriptManager::RunConfig(const Buffer& buffer) {
  const _byte* bytes = buffer.GetBuffer();
  _dword size = bytes != _null ? buffer.GetSize() : 0;
  _dword nameLength = 0;
  if (size >= 8) memcpy(&nameLength, bytes + 4, 4);
  char name[_NAME_BUFFER];
  // The name must fit its buffer and the blob, and be a Lua name.
  if (size < 8 || nameLength >= _NAME_BUFFER || nameLength > size - 8) {
    Log::Trace(L"[LS] Load config nodes failed");
    return Variable(Variable::sNull);
  }
  memcpy(name, bytes + 8, nameLength);
  name[nameLength] = 0;
  if (strlen(name) != nameLength || !IsConfigName(name)) {
    Log::Trace(L"[LS] Load config nodes failed");
    return Variable(Variable::sNull);
  }
  char line[8192], host[_NAME_BUFFER + 8];
  snprintf(line, sizeof(line), "_G.%s = __luaconf.box(_G.%s_host)\n", name, name);
  snprintf(host, sizeof(host), "%s_host", name);

  void* root = LoadConfigNodes(bytes + 8 + nameLength, bytes + size, host);
  if (root != _null) mConfigStates.Append(root);

  // Whatever happens here (no __luaconf, no host) stays silent.
  lua_State* L = mLuaState;
  int status = luaL_loadbuffer(L, line, strlen(line), "");
  if (status == 0) ProtectedCall(0);
  lua_pop(L, 1);
  return Variable(Variable::sNull);
}

void LuaScriptManager::SaveConfig(const void* root, StringPtr name, StringPtr path) {
  const ConfigNode* node = (const ConfigNode*) root;
  if (node == _null) {
    Log::Trace(L"[LS] Convert config needs a conf object");
    return;
  }
  String bare(name.GetData());
  bare.ReplaceAll(L"_G.", L"");
  char* text = StringEncoding::UTF16ToAnsi(_null, 0, bare.GetData());
  _dword length = (_dword) strlen(text);
  // Only a name that loading accepts is written.
  bool named = length < _NAME_BUFFER && IsConfigName(text);

  Array<_byte> image;
  PutWord(image, _CONFIG_MAGIC);
  PutWord(image, length);
  Put(image, text, length);
  delete[] text;
  PutStrings(image, node->mOwner);
  if (!PutConfigNode(image, node, 1)) {
    Log::Trace(L"[LS] Convert config needs a conf object");
    return;
  }
  TextFile file;
  file.SetEncoding(TextFile::_ANSI);
  if (!named || !file.Create(path) || !file.Write(&image[0], image.Length())) {
    Log::Trace(L"[LS] Can't create file for saving config");
    return;
  }
  file.Close();
}

void LuaScriptManager::FreeConfigStates() {
  for (_dword i = 0; i < mConfigStates.Length(); ++i) {
    ConfigNode* root = (ConfigNode*) mConfigStates[i];
    if (root->mOwner != _null) lua_close(root->mOwner);
    FreeConfigNode(root);
  }
  mConfigStates = Array<void*>();
}

}  // namespace Qarno
