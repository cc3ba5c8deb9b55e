// A library that tests plant where only the system folder's libraries may
// come from: loading it by name must fail.
#include <windows.h>

extern "C" __declspec(dllexport) int TmPlanted() { return 42; }

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
