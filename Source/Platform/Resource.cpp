/*
 * Finds, sizes, loads and locks the resource in turn, and touches the buffer only once each of
 * those steps has succeeded.
 */
#include "Platform/Resource.h"

namespace Qarno {

bool Platform::LoadResource(HMODULE module, StringPtr name, Buffer& buffer) {
  if (name.Length() == 0) return false;
  if (module == _null) module = ::GetModuleHandleW(_null);
  HRSRC info = ::FindResourceW(module, name.GetData(), L"DERADODO");
  if (info == _null) return false;
  DWORD size = ::SizeofResource(module, info);
  HGLOBAL global = ::LoadResource(module, info);
  // SizeofResource also returns 0 on failure, so both cases end here.
  if (size == 0 || global == _null) return false;
  const void* bytes = ::LockResource(global);
  if (bytes == _null) return false;
  return buffer.Assign(bytes, size, true);
}

}  // namespace Qarno
