/* The BIOS service calls of the 64-bit test build, which Wine's device host
   loads to drive the dispatch end to end: there is no firmware to call, so
   every accepted request gets the answer of a machine without the $CLM
   service, exactly as the real driver gives it. */
#include "MorvikBios.h"

VOID PrepareBiosServices(PMORVIK_EXTENSION extension) { KeInitializeSpinLock(&extension->serviceLock); }

VOID ReleaseBiosServices(PMORVIK_EXTENSION extension) { UNREFERENCED_PARAMETER(extension); }

VOID PinThreadToFirstCpu(VOID) {}

ULONG CallBiosService(PMORVIK_EXTENSION extension, PUCHAR buffer, ULONG inputLength, ULONG outputLength) {
    MorvikRegisters request, registers;
    uint32_t options = 0;
    if (!MorvikParseServiceRequest(buffer, inputLength, outputLength, &request, &options)) return 0;
    MorvikZeroBytes(extension->serviceBuffer, MORVIK_SERVICE_BUFFER_SIZE);
    MorvikBuildServiceRegisters(&request, 0, &registers);
    registers.eax = (registers.eax & ~0xFF00u) | (MORVIK_AH_NO_SERVICE << 8);
    registers.esi = request.esi;
    return MorvikWriteServiceReply(buffer, outputLength, &registers, extension->serviceBuffer);
}
