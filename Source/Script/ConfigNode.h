// Qarno::ConfigNode - one node of a configuration tree, the content of a
// configuration blob ("LUC1" file).
//
// A node holds an array of items (a kind byte and an 8-byte value each) and
// an array of 24-byte entries. A kind-4 item holds the address of a child
// node in the first word of its value; an entry whose byte 21 is 4 holds the
// address of a child node in its first word. Every other kind and byte means
// what the script-side module `__luaconf` makes of it: the script host only
// carries it. A loaded tree belongs to its configuration state (`mOwner`),
// a Lua state whose stack holds at index 1 a userdata of the root and at
// index k the string numbered k.
//
// The record is the node image of the file: 24 bytes on the 32-bit build,
// the four pointer words ignored on reading.
#pragma once

#include "Common/Engine.h"

struct lua_State;

namespace Qarno {

struct ConfigNode {
  int mItemCount;
  int mEntryCount;
  _byte* mItemKinds;     // mItemCount kind bytes
  _qword* mItemValues;   // mItemCount values
  _byte* mEntries;       // mEntryCount entries of _CONFIG_ENTRY_SIZE bytes
  lua_State* mOwner;     // the configuration state, null for a native tree
};

// The magic word of a blob file, bytes "LUC1".
const _dword _CONFIG_MAGIC = 0x3143554C;
// The kind (item kind byte, entry byte 21) of a child node.
const _byte _CONFIG_CHILD = 4;
const _dword _CONFIG_ENTRY_SIZE = 24;
const _dword _CONFIG_ENTRY_KIND = 21;
// Nesting of nodes a blob may hold (the root is depth 1).
const _dword _CONFIG_MAX_DEPTH = 200;

static_assert(sizeof(void*) != 4 || sizeof(ConfigNode) == 24, "the node record is the file's node record");

}  // namespace Qarno
