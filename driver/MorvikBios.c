/* BIOS service calls: the $CLM service found through the BIOS32 directory,
   and on single-processor Keston machines the INT 15h fallback. */
#include "MorvikBios.h"

#define MORVIK_POOL_TAG 0x206B6444u
/* Length of kThunkTemplate, and so of the thunk allocation and of selector A. */
#define MORVIK_THUNK_SIZE 15u
#define MORVIK_CALL_IRQL 28
/* Byte offset of the GDT slot replaced during the INT 15h call; its low three bits are zero, so
   selector 40h and offset 40h name the same descriptor. */
#define MORVIK_BIOS_DATA_SELECTOR 0x40u

/* The kernel exports these without prototypes in the headers. */
NTKERNELAPI NTSTATUS NTAPI KeI386AllocateGdtSelectors(PUSHORT selectors, USHORT count);
NTKERNELAPI NTSTATUS NTAPI KeI386ReleaseGdtSelectors(PUSHORT selectors, USHORT count);
NTKERNELAPI NTSTATUS NTAPI KeI386SetGdtSelector(ULONG selector, PVOID descriptor);
/* Declared without its one argument by the import library; called through
   a pointer of its real type. */
NTKERNELAPI VOID NTAPI KeI386Call16BitFunction(VOID);
/* The real signature: one CONTEXT whose registers the 16-bit code starts with, and whose Eax is
   read back after the call. */
typedef VOID(NTAPI* CALL16_FN)(PCONTEXT context);

/* The immediates at offsets 2, 8 and 11 are patched for each call; the one at offset 5 stays fixed
   because 0Eh is the index of the final byte. */
static const UCHAR kThunkTemplate[MORVIK_THUNK_SIZE] = {
    0x9C,             /* pushf */
    0x68, 0x00, 0x00, /* push A (the thunk's selector) */
    0x68, 0x0E, 0x00, /* push 000Eh: the last retf */
    0x68, 0x00, 0x00, /* push C (the handler's segment) */
    0x68, 0x00, 0x00, /* push the handler's offset */
    0xCB,             /* retf into the handler */
    0xCB,             /* its iret lands here: back to the kernel */
};

/* If the thunk allocation fails, thunk stays null, and only the INT 15h fallback is lost. */
VOID PrepareBiosServices(PMORVIK_EXTENSION extension) {
    KeInitializeSpinLock(&extension->serviceLock);
    extension->thunk = (PUCHAR)ExAllocatePoolWithTag(NonPagedPool, MORVIK_THUNK_SIZE, MORVIK_POOL_TAG);
    if (extension->thunk) MorvikCopyBytes(extension->thunk, kThunkTemplate, MORVIK_THUNK_SIZE);
}

/* Each pointer is nulled after it is freed, so a second call, or a call after a failed prepare,
   does nothing more. */
VOID ReleaseBiosServices(PMORVIK_EXTENSION extension) {
    if (extension->serviceMapping) {
        MmUnmapIoSpace(extension->serviceMapping, extension->serviceMappingLength);
        extension->serviceMapping = NULL;
    }
    if (extension->thunk) {
        ExFreePoolWithTag(extension->thunk, MORVIK_POOL_TAG);
        extension->thunk = NULL;
    }
}

static ULONG ActiveProcessorCount(VOID) {
    KAFFINITY active = KeQueryActiveProcessors();
    ULONG count = 0;
    /* Each step clears the lowest set bit: mask 1011b takes three steps, giving 3. */
    for (; active; active &= active - 1) ++count;
    return count;
}

VOID PinThreadToFirstCpu(VOID) {
    /* With one active processor there is nothing to pin. Otherwise mask 1 limits the current
       thread to processor 0, and a failure is ignored. */
    if (ActiveProcessorCount() <= 1) return;
    KAFFINITY mask = 1;
    (VOID) ZwSetInformationThread(ZwCurrentThread(), ThreadAffinityMask, &mask, sizeof mask);
}

static PUCHAR MapPhysical(ULONG address, ULONG length) {
    PHYSICAL_ADDRESS physical;
    physical.QuadPart = address;
    return (PUCHAR)MmMapIoSpace(physical, length, MmNonCached);
}

/* Returns 1 after copying length bytes, or 0 when the mapping fails, leaving output untouched. */
static int ReadPhysical(ULONG address, ULONG length, PUCHAR output) {
    PUCHAR mapped = MapPhysical(address, length);
    if (!mapped) return 0;
    MorvikCopyBytes(output, mapped, length);
    MmUnmapIoSpace(mapped, length);
    return 1;
}

/* Calls firmware with the block's registers: under the lock at IRQL 28
   with interrupts off for the call itself. */
static VOID CallBiosEntry(PVOID entry, MorvikRegisters* registers, PKSPIN_LOCK lock) {
    KIRQL lockIrql, callIrql;
    KeAcquireSpinLock(lock, &lockIrql);
    KeRaiseIrql(MORVIK_CALL_IRQL, &callIrql);
    MorvikCallFar(registers, entry, 0);
    KeLowerIrql(callIrql);
    KeReleaseSpinLock(lock, lockIrql);
}

/* Returns the entry point read from the directory's header, or 0 when the area cannot be mapped or
   holds no valid header. */
static ULONG FindBios32Directory(ULONG base, ULONG length) {
    PUCHAR area = MapPhysical(base, length);
    if (!area) return 0;
    const ULONG entry = MorvikFindBios32Directory(area, length);
    MmUnmapIoSpace(area, length);
    return entry;
}

static VOID LookUpClmService(PMORVIK_EXTENSION extension) {
    /* The F0000h segment is searched first, and E0000h only when that finds nothing. */
    ULONG entry = FindBios32Directory(0xF0000, 0x10000);
    if (!entry) entry = FindBios32Directory(0xE0000, 0x10000);
    if (!entry) return;
    ULONG base = 0, length = 0;
    PUCHAR code = NULL;
    /* An entry inside E0000h–FFFFFh is reached through its whole 64 KiB segment: entry FD3A0h maps
       F0000h and puts the directory at offset D3A0h. */
    if (entry >= 0xE0000 && entry <= 0xFFFFF) {
        base = entry & ~0xFFFFu;
        length = 0x10000;
        code = MapPhysical(base, length);
    }
    /* Otherwise, or when that mapping fails, 8 KiB starting at the entry's page are mapped, which
       leaves room for the code to run into the next page: entry 7FFE1234h maps from 7FFE1000h. A
       range reaching past 4 GiB is refused. */
    if (!code) {
        base = entry & ~0xFFFu;
        length = 0x2000;
        if ((uint64_t)base + length > 0x100000000ull) return;
        code = MapPhysical(base, length);
        if (!code) return;
    }
    PVOID directory = code + (entry - base);
    /* The code reads each answer as AL zero for a found service, EBX the area's base, ECX its
       length and EDX the entry offset. The $PCI answer is kept only to compare with $CLM. */
    MorvikRegisters pci = {0x49435024u, 0, 0, 0, 0, 0, 0, 0}; /* "$PCI" */
    CallBiosEntry(directory, &pci, &extension->serviceLock);
    const int pciPresent = (pci.eax & 0xFF) == 0;
    const uint64_t pciEntry = (uint64_t)pci.ebx + pci.edx;
    MorvikRegisters clm = {0x4D4C4324u, 0, 0, 0, 0, 0, 0, 0}; /* "$CLM" */
    CallBiosEntry(directory, &clm, &extension->serviceLock);
    /* The directory is unmapped once both queries are done; only the $CLM area stays mapped. */
    MmUnmapIoSpace(code, length);
    if ((clm.eax & 0xFF) != 0) return;
    /* A $CLM answer whose entry point equals that of $PCI is not used. */
    if (pciPresent && (uint64_t)clm.ebx + clm.edx == pciEntry) return;
    if (!MorvikIsServiceMappingValid(clm.ebx, clm.ecx, clm.edx)) return;
    /* Length and offset are stored only once the mapping exists, so serviceMapping alone tells
       whether the service can be called. It stays mapped until ReleaseBiosServices. */
    extension->serviceMapping = MapPhysical(clm.ebx, clm.ecx);
    if (!extension->serviceMapping) return;
    extension->serviceMappingLength = clm.ecx;
    extension->serviceEntryOffset = clm.edx;
}

static PVOID GetClmServiceEntry(PMORVIK_EXTENSION extension) {
    /* The flag is set before the lookup, so a lookup that finds nothing is not repeated on later
       requests. */
    if (!extension->lookupDone) {
        extension->lookupDone = 1;
        LookUpClmService(extension);
    }
    /* MorvikIsServiceMappingValid kept the offset below the length, so the entry lies inside the
       mapping. */
    return extension->serviceMapping ? extension->serviceMapping + extension->serviceEntryOffset : NULL;
}

static int IsKestonBios(VOID) {
    UCHAR signature[6];
    static const UCHAR kKeston[6] = {'K', 'E', 'S', 'T', 'O', 'N'};
    /* Compares six bytes read from physical FFFEAh; a failed mapping counts as no match. */
    if (!ReadPhysical(0xFFFEA, sizeof signature, signature)) return 0;
    for (ULONG i = 0; i < sizeof signature; ++i)
        if (signature[i] != kKeston[i]) return 0;
    return 1;
}

/* ------------------------------------------------------------ GDT selectors */

typedef struct GDT_SELECTOR {
    /* Linear base written into the descriptor: the virtual address of the mapping when one was
       made. */
    ULONG base;
    /* Set only for selectors built over physical memory; FreeGdtSelector unmaps it. */
    PUCHAR mapped;
    ULONG length;
    USHORT selector;
} GDT_SELECTOR;

/* Fills an x86 segment descriptor: limit bits 0–15 go in bytes 0–1 and bits 16–19 in the low
   nibble of byte 6, and the base is spread over bytes 2–4 and 7. Granularity stays clear, so the
   limit counts bytes, and 40h in byte 6 sets the 32-bit default size. A 64 KiB length gives limit
   FFFFh: bytes FF FF and nibble 0. */
static VOID BuildDescriptor(ULONG base, ULONG limit, UCHAR type, int sixteenBit, UCHAR descriptor[8]) {
    descriptor[0] = (UCHAR)limit;
    descriptor[1] = (UCHAR)(limit >> 8);
    descriptor[2] = (UCHAR)base;
    descriptor[3] = (UCHAR)(base >> 8);
    descriptor[4] = (UCHAR)(base >> 16);
    descriptor[5] = type;
    descriptor[6] = (UCHAR)(((limit >> 16) & 0x0F) | (sixteenBit ? 0 : 0x40));
    descriptor[7] = (UCHAR)(base >> 24);
}

/* With map set, base is a physical address and the descriptor gets the virtual address of a new
   mapping; otherwise base is used as given. Code gets type 9Eh and data 92h. A failed mapping
   releases the selector, so a return of 0 holds nothing. */
static int SetupGdtSelector(ULONG base, ULONG length, int map, int code, int sixteenBit, GDT_SELECTOR* record) {
    record->mapped = NULL;
    record->length = length;
    if (!NT_SUCCESS(KeI386AllocateGdtSelectors(&record->selector, 1))) return 0;
    if (map) {
        record->mapped = MapPhysical(base, length);
        if (!record->mapped) {
            KeI386ReleaseGdtSelectors(&record->selector, 1);
            return 0;
        }
        base = (ULONG)(ULONG_PTR)record->mapped;
    }
    record->base = base;
    UCHAR descriptor[8];
    BuildDescriptor(base, length - 1, code ? 0x9E : 0x92, sixteenBit, descriptor);
    KeI386SetGdtSelector(record->selector, descriptor);
    return 1;
}

static VOID FreeGdtSelector(GDT_SELECTOR* record) {
    if (record->mapped) MmUnmapIoSpace(record->mapped, record->length);
    record->mapped = NULL;
    KeI386ReleaseGdtSelectors(&record->selector, 1);
}

static PUCHAR GetGdtBase(VOID) {
    UCHAR gdtr[6];
    __asm__ __volatile__("sgdt %0" : "=m"(gdtr));
    /* SGDT stores a 2-byte limit followed by the 4-byte base. */
    return (PUCHAR)(ULONG_PTR)MorvikReadU32(gdtr + 2);
}

static VOID PatchWord(PUCHAR p, USHORT value) {
    p[0] = (UCHAR)value;
    p[1] = (UCHAR)(value >> 8);
}

/* Runs the INT 15h handler through the thunk; the firmware writes into the
   driver's own buffer (selector B), never into caller-named memory.
   0 when a selector or mapping is missing or the call did not come back
   cleanly. */
static int CallInt15ViaThunk(PMORVIK_EXTENSION extension, MorvikRegisters* registers) {
    if (!extension->thunk) return 0;
    UCHAR vector[4];
    if (!ReadPhysical(0x54, sizeof vector, vector)) return 0;
    /* The vector at physical 54h holds the handler's offset in its first word and its segment in
       the second. */
    const USHORT handlerOffset = (USHORT)(vector[0] | (vector[1] << 8));
    const ULONG handlerSegment = (ULONG)(vector[2] | (vector[3] << 8));
    GDT_SELECTOR a, b, c, d;
    int ok = 0;
    /* A covers the thunk, B the service buffer, C the handler's 64 KiB segment (segment × 16, so
       F000h gives F0000h) and D the 64 KiB from physical 400h. Each failure jumps to the label
       that frees only the selectors already made. */
    if (!SetupGdtSelector((ULONG)(ULONG_PTR)extension->thunk, MORVIK_THUNK_SIZE, 0, 1, 1, &a)) return 0;
    if (!SetupGdtSelector((ULONG)(ULONG_PTR)extension->serviceBuffer, MORVIK_SERVICE_BUFFER_SIZE, 0, 0, 0, &b))
        goto freeA;
    if (!SetupGdtSelector(handlerSegment << 4, 0x10000, 1, 1, 1, &c)) goto freeB;
    if (!SetupGdtSelector(0x400, 0x10000, 1, 0, 1, &d)) goto freeC;

    /* The thunk is patched just before the call with this call's selectors and the handler's
       offset. */
    PatchWord(extension->thunk + 2, a.selector);
    PatchWord(extension->thunk + 8, c.selector);
    PatchWord(extension->thunk + 11, handlerOffset);

    CONTEXT context;
    MorvikZeroBytes((uint8_t*)&context, sizeof context);
    context.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER | CONTEXT_SEGMENTS;
    context.Eax = registers->eax;
    context.Ebx = registers->ebx;
    context.Ecx = registers->ecx;
    context.Edx = registers->edx;
    context.Esi = 0;
    context.Edi = registers->edi;
    context.Ebp = registers->ebp;
    context.EFlags = registers->eflags;
    /* Execution starts at the thunk's first byte. DS is selector B and ESI is 0, so DS:ESI points
       at the start of the service buffer. */
    context.SegCs = a.selector;
    context.Eip = 0;
    context.SegDs = b.selector;

    PUCHAR gdt = GetGdtBase();
    UCHAR saved[8], replacement[8];
    /* The descriptor at GDT offset 40h is swapped for one over D's mapping, so the handler's
       accesses through that selector reach the mapping; the saved descriptor is put back right
       after the call. */
    BuildDescriptor(d.base, d.length - 1, 0x92, 1, replacement);
    MorvikCopyBytes(saved, gdt + MORVIK_BIOS_DATA_SELECTOR, 8);
    MorvikCopyBytes(gdt + MORVIK_BIOS_DATA_SELECTOR, replacement, 8);
    d.mapped[0x6B] = 0; /* physical 46Bh: the handler sets it when it goes astray */
    CALL16_FN call16 = (CALL16_FN)(ULONG_PTR)&KeI386Call16BitFunction;
    call16(&context);
    ok = d.mapped[0x6B] == 0;
    MorvikCopyBytes(gdt + MORVIK_BIOS_DATA_SELECTOR, saved, 8);
    /* Only EAX is copied back into the register block; the data comes back through the service
       buffer. */
    registers->eax = context.Eax;

    FreeGdtSelector(&d);
freeC:
    FreeGdtSelector(&c);
freeB:
    FreeGdtSelector(&b);
freeA:
    FreeGdtSelector(&a);
    return ok;
}

/* ------------------------------------------------------------ the request */

ULONG CallBiosService(PMORVIK_EXTENSION extension, PUCHAR buffer, ULONG inputLength, ULONG outputLength) {
    MorvikRegisters request, registers;
    uint32_t options = 0;
    if (!MorvikParseServiceRequest(buffer, inputLength, outputLength, &request, &options)) return 0;
    /* Cleared so that no bytes from an earlier call reach this reply. */
    MorvikZeroBytes(extension->serviceBuffer, MORVIK_SERVICE_BUFFER_SIZE);
    /* The caller's other registers and flags never reach the firmware. */
    MorvikBuildServiceRegisters(&request, (uint32_t)(ULONG_PTR)extension->serviceBuffer, &registers);
    PVOID entry = GetClmServiceEntry(extension);
    /* Without a $CLM entry, AH becomes MORVIK_AH_NO_SERVICE and AL keeps the caller's value. */
    if (entry)
        CallBiosEntry(entry, &registers, &extension->serviceLock);
    else
        registers.eax = (registers.eax & ~0xFF00u) | (MORVIK_AH_NO_SERVICE << 8);
    registers.esi = request.esi; /* the caller sees its own value, not the driver's address */
    /* The fallback is tried only when the caller asks for it, AH reports failure, the BIOS reads
       KESTON and one processor is active. */
    if ((options & MORVIK_SERVICE_OPTION_16BIT_FALLBACK) && (registers.eax & 0xFF00u) != 0 &&
        IsKestonBios() && ActiveProcessorCount() == 1) {
        MorvikRegisters fallback;
        MorvikBuildServiceRegisters(&request, 0, &fallback); /* the thunk's ESI is 0 in selector B */
        /* Cleared again because the first call may have written into the buffer. */
        MorvikZeroBytes(extension->serviceBuffer, MORVIK_SERVICE_BUFFER_SIZE);
        /* A failed 16-bit call returns no bytes at all rather than a reply. */
        if (!CallInt15ViaThunk(extension, &fallback)) return 0;
        return MorvikWriteServiceReply(buffer, outputLength, &fallback, extension->serviceBuffer);
    }
    return MorvikWriteServiceReply(buffer, outputLength, &registers, extension->serviceBuffer);
}
