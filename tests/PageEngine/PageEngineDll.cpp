// The stand-in page engine as an in-process server: QarnoPageEngine.dll
// answers CLSID_WebBrowser for a program that finds it through a
// registration-free manifest or the HKLM class key of its Wine prefix.
#include "PageEngine/PageEngineParts.h"

namespace QarnoTest {
namespace PageEngine {
IClassFactory* Factory();
}
}  // namespace QarnoTest

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  *out = nullptr;
  if (!IsEqualGUID(clsid, CLSID_WebBrowser)) return CLASS_E_CLASSNOTAVAILABLE;
  IClassFactory* factory = QarnoTest::PageEngine::Factory();
  return factory->lpVtbl->QueryInterface(factory, iid, out);
}

// The engine keeps process-wide state (the journal, window classes): it is
// never unloaded.
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }
