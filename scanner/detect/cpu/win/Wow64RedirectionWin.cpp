#include <windows.h>

#include "detect/cpu/Wow64Redirection.h"

namespace {

using DisableFn = BOOL(WINAPI*)(PVOID*);
using RevertFn = BOOL(WINAPI*)(PVOID);

template <typename Fn>
Fn Kernel32Function(const char* name) {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    return kernel ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(kernel, name))) : nullptr;
}

}  // namespace

void* WinDisableWow64FsRedirection() {
    PVOID previous = nullptr;
    if (auto disable = Kernel32Function<DisableFn>("Wow64DisableWow64FsRedirection")) disable(&previous);
    return previous;
}

void WinRevertWow64FsRedirection(void* previous) {
    if (auto revert = Kernel32Function<RevertFn>("Wow64RevertWow64FsRedirection")) revert(previous);
}
