// Test helper: points this program's import of one function at another.
//
// For counting hooks in tests, benchmarks and the fuzzer: every program is
// linked statically, so the engine's calls to the system and C runtime
// allocators all go through the program's own import table. Walks the
// imports of `module` (case-insensitive, e.g. "kernel32.dll") for
// `function` by name, swaps the slot, and answers what it held (null when
// the program does not import it). Not thread-safe; call it at start-up.
#pragma once

#include <string.h>
#include <windows.h>

namespace QarnoTest {

inline void* HookImport(const char* module, const char* function, void* replacement) {
  BYTE* base = (BYTE*) GetModuleHandleW(nullptr);
  IMAGE_NT_HEADERS* nt = (IMAGE_NT_HEADERS*) (base + ((IMAGE_DOS_HEADER*) base)->e_lfanew);
  IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (IMAGE_IMPORT_DESCRIPTOR* d = (IMAGE_IMPORT_DESCRIPTOR*) (base + dir.VirtualAddress); d->Name; ++d) {
    if (_stricmp((const char*) (base + d->Name), module) != 0) continue;
    IMAGE_THUNK_DATA* names = (IMAGE_THUNK_DATA*) (base + d->OriginalFirstThunk);
    IMAGE_THUNK_DATA* slots = (IMAGE_THUNK_DATA*) (base + d->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      IMAGE_IMPORT_BY_NAME* byName = (IMAGE_IMPORT_BY_NAME*) (base + names->u1.AddressOfData);
      if (strcmp((const char*) byName->Name, function) != 0) continue;
      DWORD old;
      VirtualProtect(&slots->u1.Function, sizeof(void*), PAGE_READWRITE, &old);
      void* original = (void*) slots->u1.Function;
      slots->u1.Function = (DWORD_PTR) replacement;
      VirtualProtect(&slots->u1.Function, sizeof(void*), old, &old);
      return original;
    }
  }
  return nullptr;
}

}  // namespace QarnoTest
