/*
 * Exits with 0 only if a three-character string, a nonzero tick count and a non-null archive all
 * come back.
 */
#include "Common/String.h"
#include "Platform/Tick.h"
#include "Storage/ResourceManager.h"

int main() {
  Qarno::String s(L"abc");
  Qarno::IResourceManager* resources = Qarno::GetResourceManager();
  bool storage = resources != nullptr && resources->CreateMemArchive(L"", L"") != nullptr;
  if (resources != nullptr) resources->Release();
  return (s.Length() == 3 && Qarno::Platform::GetTickCount() != 0 && storage) ? 0 : 1;
}
