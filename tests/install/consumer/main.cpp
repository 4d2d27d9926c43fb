#include "Common/String.h"
#include "Platform/Tick.h"

int main() {
  Qarno::String s(L"abc");
  return (s.Length() == 3 && Qarno::Platform::GetTickCount() != 0) ? 0 : 1;
}
