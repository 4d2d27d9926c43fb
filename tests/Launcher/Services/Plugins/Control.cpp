// Stand-in for the product's ActiveX control: a DLL whose DllRegisterServer
// writes the keys the launcher's check looks for (both classes'
// InprocServer32 with this file's path, and the type library's 1.0 key),
// so that the system's regsvr32 registers it. The identifiers come from the
// environment the test gives the registering process (QARNO_TEST_CLASS1,
// QARNO_TEST_CLASS2, QARNO_TEST_TYPELIB).
#include <windows.h>

static HMODULE sModule;

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) sModule = module;
  return TRUE;
}

static bool WriteKey(const wchar_t* format, const wchar_t* variable, const wchar_t* value) {
  wchar_t id[128], path[512];
  if (::GetEnvironmentVariableW(variable, id, 128) == 0) return false;
  wsprintfW(path, format, id);
  HKEY key;
  if (::RegCreateKeyExW(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  ::RegSetValueExW(key, nullptr, 0, REG_SZ, (const BYTE*)value, (lstrlenW(value) + 1) * 2);
  ::RegCloseKey(key);
  return true;
}

extern "C" HRESULT WINAPI DllRegisterServer() {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(sModule, self, MAX_PATH);
  bool ok = WriteKey(L"CLSID\\%ls\\InprocServer32", L"QARNO_TEST_CLASS1", self) &&
            WriteKey(L"CLSID\\%ls\\InprocServer32", L"QARNO_TEST_CLASS2", self) &&
            WriteKey(L"TypeLib\\%ls\\1.0", L"QARNO_TEST_TYPELIB", L"Qarno Game Control");
  return ok ? S_OK : E_FAIL;
}

extern "C" HRESULT WINAPI DllUnregisterServer() { return S_OK; }
