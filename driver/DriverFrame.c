/* Driver entry and unload. The device and its control codes join this frame. */
#include <ntddk.h>

static VOID NTAPI MorvikUnload(PDRIVER_OBJECT driver) { UNREFERENCED_PARAMETER(driver); }

NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
    UNREFERENCED_PARAMETER(registryPath);
    driver->DriverUnload = MorvikUnload;
    return STATUS_SUCCESS;
}
