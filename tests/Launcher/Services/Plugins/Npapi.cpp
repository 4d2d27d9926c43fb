// Stand-in for the product's NPAPI plug-in: a small real DLL with the
// plug-in's three entry points, which answer "not supported". The launcher
// only copies and registers the file; nothing here is ever called by it.
#include <windows.h>

extern "C" __declspec(dllexport) short __stdcall NP_GetEntryPoints(void*) { return 1; }
extern "C" __declspec(dllexport) short __stdcall NP_Initialize(void*) { return 1; }
extern "C" __declspec(dllexport) short __stdcall NP_Shutdown() { return 0; }
