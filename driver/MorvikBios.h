/* The device extension and the BIOS service calls: the BIOS32 directory,
   the $CLM service and the INT 15h fallback through a 16-bit thunk. */
#ifndef MORVIK_BIOS_H
#define MORVIK_BIOS_H

#include <ntifs.h>

#include "MorvikChecks.h"

typedef struct MORVIK_EXTENSION {
    KSPIN_LOCK serviceLock;      /* one firmware call at a time */
    PUCHAR serviceMapping;       /* mapped $CLM area, null until mapped */
    ULONG serviceMappingLength;
    ULONG serviceEntryOffset;
    UCHAR lookupDone;            /* the BIOS32 lookup runs once per load */
    PUCHAR thunk;                /* 15 bytes of 16-bit code, null when not allocated */
    /* What the firmware may write through ESI: never the caller's memory. */
    UCHAR serviceBuffer[MORVIK_SERVICE_BUFFER_SIZE];
} MORVIK_EXTENSION, *PMORVIK_EXTENSION;

VOID PrepareBiosServices(PMORVIK_EXTENSION extension);
VOID ReleaseBiosServices(PMORVIK_EXTENSION extension);
VOID PinThreadToFirstCpu(VOID);
ULONG CallBiosService(PMORVIK_EXTENSION extension, PUCHAR buffer, ULONG inputLength, ULONG outputLength);

/* MorvikCallFar.S: loads the block's registers, calls entry with a far
   return frame (flags first when useIret) and stores what came back. */
void __cdecl MorvikCallFar(MorvikRegisters* registers, void* entry, int useIret);

#endif
