/*
 * Turns WOW64 file-system redirection off and back on through kernel32 entries found at run time.
 * When an entry is missing nothing is done, and disabling then returns null as the value to hand
 * to the revert call.
 */
#include <windows.h>

#include "detect/cpu/Wow64Redirection.h"
#include "detect/detector/win/DllBindings.h"

void* WinDisableWow64FsRedirection() {
    using DisableFn = BOOL(WINAPI*)(PVOID*);
    PVOID previous = nullptr;
    const CDllBinding* kernel = GetKernel32Binding();
    if (auto disable = kernel ? kernel->Entry<DisableFn>(kWow64DisableWow64FsRedirection) : nullptr) disable(&previous);
    return previous;
}

void WinRevertWow64FsRedirection(void* previous) {
    using RevertFn = BOOL(WINAPI*)(PVOID);
    const CDllBinding* kernel = GetKernel32Binding();
    if (auto revert = kernel ? kernel->Entry<RevertFn>(kWow64RevertWow64FsRedirection) : nullptr) revert(previous);
}
