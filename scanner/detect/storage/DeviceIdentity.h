// Decoders of what storage devices answer about themselves: the standard SCSI
// INQUIRY data, the unit serial number page (VPD 80h), ATA IDENTIFY DEVICE
// data, and the port driver's list of units with their inquiry data. Every
// length and offset comes from the device and is checked against what was
// returned.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The first n bytes (fewer when fewer exist) less trailing blanks and
// characters that are not printable.
std::string TrimDeviceText(const uint8_t* bytes, size_t n);
// As TrimDeviceText after swapping the two bytes of every 16-bit word (ATA
// strings are big-endian words); an odd last byte is dropped.
std::string SwapBytesAndTrim(const uint8_t* bytes, size_t n);

struct SInquiryData {
    uint8_t peripheralType = 0x1F;  // low 5 bits of byte 0
    std::string vendor;             // bytes 8..15
    std::string product;            // bytes 16..31
    std::string revision;           // bytes 32..35
    std::string vendorAndProduct;   // bytes 8..31 as one text
};
// False when not even byte 0 is there; fields past the returned length stay empty.
bool ParseStandardInquiry(const uint8_t* data, size_t length, SInquiryData& out);

// The serial of a unit serial number page: the page-length bytes after the
// 4-byte header (no more than were returned), blanks stripped from both ends.
// False when the header is incomplete or the page is not 80h.
bool ParseUnitSerialPage(const uint8_t* data, size_t length, std::string& serial);

struct CIdeIdentity {
    std::string model;     // words 27..46
    std::string serial;    // words 10..19
    std::string firmware;  // words 23..26
};
// Fields whose bytes were not all returned stay empty.
void ParseIdentifyData(const uint8_t* data, size_t length, CIdeIdentity& out);

// The serial of the IDENTIFY data that belongs to a device of an IDE channel:
// identity k matches when its model starts with the device's vendor and
// product and its firmware with the device's revision. deviceIndex counts the
// devices met on the port before this one.
std::string MatchIdeSerial(const std::string& vendorAndProduct, const std::string& revision,
                           const CIdeIdentity identities[2], uint32_t deviceIndex);

// One unit of a port driver's inquiry list.
struct SScsiUnit {
    uint8_t pathId = 0;
    uint8_t targetId = 0;
    uint8_t lun = 0;
    std::vector<uint8_t> inquiry;
};
// Layout of the port driver's answer to the inquiry-data request: a bus count,
// then per bus a record with the unit count and the offset of its first unit;
// each unit holds its address, its inquiry length, the offset of the next
// unit (0 ends the bus) and the inquiry bytes.
struct SAdapterInquiryLayout {
    size_t busCountOffset = 0;
    size_t busDataOffset = 4;
    size_t busDataSize = 8;
    size_t busUnitCountOffset = 0;
    size_t busInquiryOffsetOffset = 4;
    size_t unitPathIdOffset = 0;
    size_t unitTargetIdOffset = 1;
    size_t unitLunOffset = 2;
    size_t unitInquiryLengthOffset = 4;
    size_t unitNextOffsetOffset = 8;
    size_t unitInquiryDataOffset = 12;
};
// The units of every bus, at most the bus's unit count each; a unit whose
// header lies outside the returned bytes ends its bus, and its inquiry bytes
// are cut at the end of what was returned.
std::vector<SScsiUnit> ParseAdapterInquiry(const uint8_t* data, size_t returned,
                                           const SAdapterInquiryLayout& layout = SAdapterInquiryLayout());
