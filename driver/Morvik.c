/* morvik: device, dispatch and the six control codes. Only SYSTEM and
   administrators may open the device; every request is checked by the
   shared rules of MorvikChecks.c before anything is mapped or written. */
#include <ntifs.h>

#include "MorvikBios.h"
#include "MorvikChecks.h"

#ifdef NO_LEGACY_DRIVERS
/* The 64-bit headers hide the legacy bus reader; the 64-bit test build
   still calls it. */
NTHALAPI ULONG NTAPI HalGetBusData(BUS_DATA_TYPE type, ULONG bus, ULONG slot, PVOID buffer, ULONG length);
#endif

/* MorvikBios.c defines the same tag value, so allocations from both files carry one tag. */
#define MORVIK_POOL_TAG 0x206B6444u /* "Ddk " */
/* Size of the pool buffer that HalGetBusData fills for each EISA slot; only the first
   MORVIK_EISA_RECORD_SIZE bytes of it reach the caller. */
#define MORVIK_EISA_BUFFER_SIZE 2048u
/* Upper bound on the bus numbers both scans try; a scan normally ends sooner, at the first bus
   HalGetBusData reports as absent. */
#define MORVIK_MAX_BUS 256u

static const WCHAR kDeviceName[] = L"\\Device\\morvik";
static const WCHAR kLinkName[] = L"\\DosDevices\\morvik";

DRIVER_UNLOAD MorvikUnload;
DRIVER_DISPATCH MorvikDispatch;

/* Builds a counted string over the static text without copying it. bytes is the array size
   including the terminating NUL, which Length leaves out: the 15 WCHARs of kDeviceName give
   MaximumLength 30 and Length 28. */
static VOID InitName(PUNICODE_STRING name, const WCHAR* text, USHORT bytes) {
    name->Buffer = (PWSTR)text;
    name->Length = (USHORT)(bytes - sizeof(WCHAR));
    name->MaximumLength = bytes;
}

/* ------------------------------------------------------------ memory */

static ULONG ReadPhysicalMemory(PUCHAR buffer, ULONG inputLength, ULONG outputLength) {
    /* The request is decoded into this local before anything is copied, because input and output
       share the one system buffer and the memory read then overwrites it. */
    MorvikMemoryRequest request;
    if (!MorvikParseMemoryRequest(buffer, inputLength, outputLength, &request)) return 0;
    PHYSICAL_ADDRESS physical;
    physical.QuadPart = request.address;
    /* Mapped uncached for exactly the validated length; the parse has already held address and
       length to the memory window and to the output size. */
    PUCHAR mapped = (PUCHAR)MmMapIoSpace(physical, request.length, MmNonCached);
    if (!mapped) return 0;
    /* With the option-ROM flag, only images that carry a valid ROM header are copied and
       everything else reads as zero; otherwise the range is copied byte for byte. */
    if (request.flags & MORVIK_MEMORY_FLAG_OPTION_ROMS)
        MorvikCopyOptionRoms(mapped, request.length, buffer);
    else
        MorvikCopyBytes(buffer, mapped, request.length);
    MmUnmapIoSpace(mapped, request.length);
    /* The reported count is the requested length in both modes, since MorvikCopyOptionRoms
       zero-fills the gaps between images. */
    return request.length;
}

/* ------------------------------------------------------------ buses */

static ULONG ReadPciConfigHeaders(PUCHAR output, ULONG outputLength) {
    ULONG written = 0;
    /* Probes every device and function number on each bus, which is at most 256 × 32 × 8 = 65536
       calls. */
    for (ULONG bus = 0; bus < MORVIK_MAX_BUS; ++bus) {
        for (ULONG device = 0; device < 32; ++device) {
            for (ULONG function = 0; function < 8; ++function) {
                PCI_SLOT_NUMBER slot;
                slot.u.AsULONG = 0;
                slot.u.bits.DeviceNumber = device;
                slot.u.bits.FunctionNumber = function;
                UCHAR header[MORVIK_PCI_RECORD_SIZE];
                /* Zeroed first so that any bytes HalGetBusData leaves unfilled read as zero in the
                   record. */
                MorvikZeroBytes(header, sizeof header);
                if (HalGetBusData(PCIConfiguration, bus, slot.u.AsULONG, header, sizeof header) == 0)
                    return written; /* no such bus: the scan ends */
                /* Vendor ID FFFFh marks an empty slot. Once the output is full the loop keeps
                   scanning but copies nothing more, so the result holds the records that fit, in
                   bus, device and function order. */
                if ((header[0] == 0xFF && header[1] == 0xFF) ||
                    !MorvikRecordFits(written, MORVIK_PCI_RECORD_SIZE, outputLength))
                    continue;
                MorvikCopyBytes(output + written, header, sizeof header);
                written += sizeof header;
            }
        }
    }
    return written;
}

static ULONG ReadEisaSlotData(PUCHAR output, ULONG outputLength) {
    /* Nonpaged, allocated for each request and freed at done on every path after this point. */
    PUCHAR slotData = (PUCHAR)ExAllocatePoolWithTag(NonPagedPool, MORVIK_EISA_BUFFER_SIZE, MORVIK_POOL_TAG);
    if (!slotData) return 0;
    ULONG written = 0;
    for (ULONG bus = 0; bus < MORVIK_MAX_BUS; ++bus) {
        for (ULONG slot = 0; slot < 32; ++slot) {
            MorvikZeroBytes(slotData, MORVIK_EISA_BUFFER_SIZE);
            /* A zero return ends the whole scan, as in the PCI walk; the goto still reaches the
               free below. */
            if (HalGetBusData(EisaConfiguration, bus, slot, slotData, MORVIK_EISA_BUFFER_SIZE) == 0) goto done;
            if (slotData[0] == 0x80) break; /* invalid slot: next bus */
            /* Slots whose first byte is 83h are skipped without leaving the bus, as are records
               that no longer fit. */
            if (slotData[0] == 0x83 || !MorvikRecordFits(written, MORVIK_EISA_RECORD_SIZE, outputLength)) continue;
            MorvikCopyBytes(output + written, slotData, MORVIK_EISA_RECORD_SIZE);
            written += MORVIK_EISA_RECORD_SIZE;
        }
    }
done:
    ExFreePoolWithTag(slotData, MORVIK_POOL_TAG);
    return written;
}

/* ------------------------------------------------------------ SMBIOS */

static ULONG CopySmbiosTable(const PUCHAR segment, ULONG anchorOffset, const MorvikDmiAnchor* anchor,
                             PUCHAR output) {
    /* The anchor's address and length were checked by MorvikSmbiosTableFits, so this mapping stays
       below 4 GiB and the copy fits the output. */
    PHYSICAL_ADDRESS physical;
    physical.QuadPart = anchor->tableAddress;
    PUCHAR table = (PUCHAR)MmMapIoSpace(physical, anchor->tableLength, MmNonCached);
    if (!table) return 0;
    /* The output begins with the entry built from the segment (the 16 bytes before the anchor,
       then the anchor's own 16) and the table follows it directly; the return counts both. */
    MorvikBuildSmbiosEntry(segment, anchorOffset, output);
    MorvikCopyBytes(output + MORVIK_SMBIOS_ENTRY_SIZE, table, anchor->tableLength);
    MmUnmapIoSpace(table, anchor->tableLength);
    return anchor->tableLength + MORVIK_SMBIOS_ENTRY_SIZE;
}

static ULONG ReadSmbiosTable(PUCHAR output, ULONG outputLength) {
    /* Maps the 64 KiB at physical F0000h and walks its _DMI_ anchors in address order. */
    const ULONG segmentLength = 0x10000;
    PHYSICAL_ADDRESS physical;
    physical.QuadPart = 0xF0000;
    PUCHAR segment = (PUCHAR)MmMapIoSpace(physical, segmentLength, MmNonCached);
    if (!segment) return 0;
    ULONG result = 0;
    MorvikDmiAnchor anchor;
    /* Each retry starts 16 bytes past the last hit. An anchor whose table is too large for the
       output, or cannot be mapped, is passed over and the next one is tried; the first table
       copied is the result. */
    for (uint32_t offset = MorvikFindDmiAnchor(segment, segmentLength, 0, &anchor); offset != MORVIK_NOT_FOUND;
         offset = MorvikFindDmiAnchor(segment, segmentLength, offset + 16, &anchor)) {
        if (!MorvikSmbiosTableFits(&anchor, outputLength)) continue;
        result = CopySmbiosTable(segment, offset, &anchor, output);
        if (result) break;
    }
    MmUnmapIoSpace(segment, segmentLength);
    return result;
}

/* ------------------------------------------------------------ dispatch */

static ULONG HandleControl(PMORVIK_EXTENSION extension, ULONG code, PUCHAR buffer, ULONG inputLength,
                           ULONG outputLength, NTSTATUS* status) {
    /* Each handler returns the byte count for IoStatus.Information. Only an unknown code changes
       the status, so a refused or empty request still completes with success and zero bytes. */
    switch (code) {
    case IOCTL_MORVIK_GET_PCI_HEADERS: return ReadPciConfigHeaders(buffer, outputLength);
    case IOCTL_MORVIK_GET_EISA_DATA: return ReadEisaSlotData(buffer, outputLength);
    case IOCTL_MORVIK_READ_MEMORY: return ReadPhysicalMemory(buffer, inputLength, outputLength);
    case IOCTL_MORVIK_GET_SMBIOS: return ReadSmbiosTable(buffer, outputLength);
    case IOCTL_MORVIK_CALL_BIOS_SERVICE:
        /* The thread is held to the first processor before the firmware is called. */
        PinThreadToFirstCpu();
        return CallBiosService(extension, buffer, inputLength, outputLength);
    case IOCTL_MORVIK_GET_EDID:
        /* Served by no one: it would run firmware in a process the caller names. */
        return 0;
    default: *status = STATUS_INVALID_PARAMETER; return 0;
    }
}

/* Serves create, close and device control alike: create and close complete with success and zero
   bytes, and that is how the device is opened and closed. */
NTSTATUS NTAPI MorvikDispatch(PDEVICE_OBJECT device, PIRP irp) {
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    NTSTATUS status = STATUS_SUCCESS;
    ULONG information = 0;
    if (stack->MajorFunction == IRP_MJ_DEVICE_CONTROL) {
        PUCHAR buffer = (PUCHAR)irp->AssociatedIrp.SystemBuffer;
        const ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
        ULONG inputLength = stack->Parameters.DeviceIoControl.InputBufferLength;
        ULONG outputLength = stack->Parameters.DeviceIoControl.OutputBufferLength;
        /* Without a system buffer both lengths become zero, so every handler refuses or writes
           nothing; information is cleared once more afterwards. */
        if (!buffer) inputLength = outputLength = 0;
        information = HandleControl((PMORVIK_EXTENSION)device->DeviceExtension, code, buffer, inputLength,
                                    outputLength, &status);
        if (!buffer) information = 0;
    }
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

/* ------------------------------------------------------------ security */

/* A well-known SID of the NT authority with one or two sub-authorities,
   built here rather than read from the kernel's exported data, which the
   test host does not provide. */
static NTSTATUS BuildNtSid(PSID sid, UCHAR count, ULONG first, ULONG second) {
    SID_IDENTIFIER_AUTHORITY authority = {{0, 0, 0, 0, 0, 5}}; /* SECURITY_NT_AUTHORITY */
    NTSTATUS status = RtlInitializeSid(sid, &authority, count);
    if (!NT_SUCCESS(status)) return status;
    *RtlSubAuthoritySid(sid, 0) = first;
    /* The second sub-authority is written only when count is above one. */
    if (count > 1) *RtlSubAuthoritySid(sid, 1) = second;
    return STATUS_SUCCESS;
}

/* The device's DACL: D:P(A;;GA;;;SY)(A;;GA;;;BA). */
static NTSTATUS RestrictDeviceToAdministrators(PDEVICE_OBJECT device) {
    /* Four ULONGs are 16 bytes, an 8-byte SID header plus two 4-byte sub-authorities, which holds
       the administrators SID; the system SID needs 12. */
    ULONG systemBuffer[4], administratorsBuffer[4]; /* room for two sub-authorities */
    PSID system = (PSID)systemBuffer, administrators = (PSID)administratorsBuffer;
    NTSTATUS status = BuildNtSid(system, 1, SECURITY_LOCAL_SYSTEM_RID, 0);
    if (NT_SUCCESS(status)) status = BuildNtSid(administrators, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS);
    if (!NT_SUCCESS(status)) return status;
    /* Each ACE counts its header and mask but not the SidStart ULONG, which the SID overlaps: 8
       for the ACL + 2 × 8 + 12 + 16 = 52 bytes. */
    const ULONG aclSize = sizeof(ACL) + 2 * (sizeof(ACCESS_ALLOWED_ACE) - sizeof(ULONG)) + RtlLengthSid(system) +
                          RtlLengthSid(administrators);
    PACL acl = (PACL)ExAllocatePoolWithTag(PagedPool, aclSize, MORVIK_POOL_TAG);
    if (!acl) return STATUS_INSUFFICIENT_RESOURCES;
    SECURITY_DESCRIPTOR descriptor;
    status = RtlCreateAcl(acl, aclSize, ACL_REVISION);
    if (NT_SUCCESS(status)) status = RtlAddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, system);
    if (NT_SUCCESS(status)) status = RtlAddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, administrators);
    if (NT_SUCCESS(status)) status = RtlCreateSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    if (NT_SUCCESS(status)) status = RtlSetDaclSecurityDescriptor(&descriptor, TRUE, acl, FALSE);
    if (NT_SUCCESS(status)) {
        /* A protected DACL takes no inheritable entries from its parent, so only these two entries
           apply. */
        descriptor.Control |= SE_DACL_PROTECTED;
        HANDLE handle = NULL;
        /* The descriptor is applied through a kernel handle opened with WRITE_DAC, because
           ZwSetSecurityObject works on a handle, not on the object pointer. */
        status = ObOpenObjectByPointer(device, OBJ_KERNEL_HANDLE, NULL, WRITE_DAC, NULL, KernelMode, &handle);
        if (NT_SUCCESS(status)) {
            status = ZwSetSecurityObject(handle, DACL_SECURITY_INFORMATION, &descriptor);
            ZwClose(handle);
        }
    }
    ExFreePoolWithTag(acl, MORVIK_POOL_TAG);
    return status;
}

/* ------------------------------------------------------------ entry */

VOID NTAPI MorvikUnload(PDRIVER_OBJECT driver) {
    PDEVICE_OBJECT device = driver->DeviceObject;
    /* The BIOS resources live in the device extension, so they are released before IoDeleteDevice
       frees it. */
    if (device) ReleaseBiosServices((PMORVIK_EXTENSION)device->DeviceExtension);
    UNICODE_STRING link;
    InitName(&link, kLinkName, sizeof kLinkName);
    IoDeleteSymbolicLink(&link);
    if (device) IoDeleteDevice(device);
}

NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
    UNREFERENCED_PARAMETER(registryPath);
    UNICODE_STRING name, link;
    InitName(&name, kDeviceName, sizeof kDeviceName);
    InitName(&link, kLinkName, sizeof kLinkName);
    PDEVICE_OBJECT device = NULL;
    /* FILE_DEVICE_SECURE_OPEN makes the device's DACL govern opens of names below the device as
       well; the TRUE makes the device exclusive. */
    NTSTATUS status = IoCreateDevice(driver, sizeof(MORVIK_EXTENSION), &name, MORVIK_DEVICE_TYPE,
                                     FILE_DEVICE_SECURE_OPEN, TRUE, &device);
    if (!NT_SUCCESS(status)) return status;
    /* The DACL is in place before the DosDevices link exists, so the device has no user-visible
       name while it is unrestricted. */
    status = RestrictDeviceToAdministrators(device);
    if (!NT_SUCCESS(status)) {
        IoDeleteDevice(device);
        return status;
    }
    PMORVIK_EXTENSION extension = (PMORVIK_EXTENSION)device->DeviceExtension;
    /* Zeroing leaves the mapping and the thunk null and lookupDone clear, which
       ReleaseBiosServices and the lazy lookup depend on. */
    MorvikZeroBytes((uint8_t*)extension, sizeof *extension);
    PrepareBiosServices(extension);
    status = IoCreateSymbolicLink(&link, &name);
    if (!NT_SUCCESS(status)) {
        ReleaseBiosServices(extension);
        IoDeleteDevice(device);
        return status;
    }
    /* Dispatch routines are set only after every step has succeeded; each failure above returns
       with the device deleted and no routine installed. */
    driver->MajorFunction[IRP_MJ_CREATE] = MorvikDispatch;
    driver->MajorFunction[IRP_MJ_CLOSE] = MorvikDispatch;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = MorvikDispatch;
    driver->DriverUnload = MorvikUnload;
    /* Clearing DO_DEVICE_INITIALIZING last allows the device to be opened. */
    device->Flags &= ~DO_DEVICE_INITIALIZING;
    return STATUS_SUCCESS;
}
