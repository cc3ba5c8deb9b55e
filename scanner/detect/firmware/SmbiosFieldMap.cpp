// The field map: per SMBIOS structure type, which bytes or bits hold which
// attribute of the group hwSMBIOS. Offsets and layouts are those of the
// SMBIOS reference (2.x and 3.x structures); the first row of each type reads
// the handle and opens the structure's instance.
#include <cstdint>
#include <vector>

#include "detect/firmware/SmbiosTable.h"

namespace {

// Fills the caller's vector with map rows. Each Field-style call appends one row tagged with the
// current type, and each modifier changes only the row just appended, so a modifier must follow
// the row it belongs to.
class CMapBuilder {
public:
    explicit CMapBuilder(std::vector<SSmbiosField>& rows) : m_Rows(rows) {}

    // Starts a structure type with a row that reads the word at offset 2 into handleId.
    // DecodeStructure opens a new instance for every row at offset 2, so later rows join it until
    // the next Type or NewInstance row.
    CMapBuilder& Type(uint32_t type, uint32_t handleId) {
        m_Type = type;
        return Field(2, kSmbiosWord, handleId);
    }
    // Rows of one type sit together in call order, which is also the order in which
    // DecodeStructure reads and stores them.
    CMapBuilder& Field(uint8_t offset, uint32_t code, uint32_t attributeId) {
        SSmbiosField f;
        f.m_Offset = offset;
        f.m_Code = code;
        f.m_AttributeId = attributeId;
        f.m_Type = m_Type;
        m_Rows.push_back(f);
        return *this;
    }
    // Reads bits first through last, counted from bit 0 of the little-endian value at offset. The
    // row spans last / 8 + 1 bytes, so Bits(10, 1, 31, ...) reads four bytes and Bits(5, 8, 9,
    // ...) reads two; a last bit above 31 decodes to nothing.
    CMapBuilder& Bits(uint8_t offset, uint8_t first, uint8_t last, uint32_t attributeId) {
        Field(offset, kSmbiosBits, attributeId);
        m_Rows.back().m_FirstBit = first;
        m_Rows.back().m_LastBit = last;
        return *this;
    }
    // Picks a string by its number instead of an index byte. The number is kept in m_FirstBit, and
    // the offset-0 row reads no structure byte, so only the string set limits it.
    CMapBuilder& FixedString(uint8_t number, uint32_t attributeId) {
        Field(0, kSmbiosFixedString, attributeId);
        m_Rows.back().m_FirstBit = number;
        return *this;
    }
    // Modifiers of the last row.
    CMapBuilder& NewInstance() { return Last([](SSmbiosField& f) { f.m_NewInstance = 1; }); }
    // A value equal to the sentinel after the row's arithmetic counts as absent and is not stored.
    // This lets a short field give way to a wider row that writes the same attribute.
    CMapBuilder& Sentinel(uint64_t value) {
        return Last([value](SSmbiosField& f) {
            f.m_Sentinel = value;
            f.m_HasSentinel = 1;
        });
    }
    // The addend, multiplier and divisor apply in that order, and a value of zero leaves that step
    // out.
    CMapBuilder& Addend(int32_t n) { return Last([n](SSmbiosField& f) { f.m_Addend = n; }); }
    CMapBuilder& Multiplier(int32_t n) { return Last([n](SSmbiosField& f) { f.m_Multiplier = n; }); }
    CMapBuilder& Divisor(int32_t n) { return Last([n](SSmbiosField& f) { f.m_Divisor = n; }); }

    // Precondition: at least one row already exists, since back() on an empty vector is undefined.
    template <class Fn>
    CMapBuilder& Last(Fn fn) {
        fn(m_Rows.back());
        return *this;
    }

private:
    std::vector<SSmbiosField>& m_Rows;
    // The type from the last Type call; rows added before any Type call carry 0.
    uint32_t m_Type = 0;
};

// The number of items read from each repeating list. With the steps used below, the last item ends
// at offset 64, so offsets fit in uint8_t; items after the twentieth are never read.
constexpr int kRepeats = 20;

void AddBiosAndSystem(CMapBuilder& m) {
    // Byte 9 takes Addend(1) and Multiplier(64), so a raw 15 becomes (15 + 1) * 64 = 1024.
    // Bits(10, 1, 31) reads the four bytes at 10 and leaves out bit 0.
    m.Type(0, 0x1461)
        .Field(4, kSmbiosString, 0x1462)
        .Field(5, kSmbiosString, 0x1463)
        .Field(6, kSmbiosWord, 0x1464)
        .Field(8, kSmbiosDate, 0x1465)
        .Field(9, kSmbiosByte, 0x1466).Addend(1).Multiplier(64)
        .Bits(10, 1, 31, 0x1467)
        .Bits(18, 0, 7, 0x1468)
        .Bits(19, 0, 7, 0x1915)
        .Field(20, kSmbiosRelease, 0x1916)
        .Field(22, kSmbiosRelease, 0x1917);
    m.Type(1, 0x146A)
        .Field(4, kSmbiosString, 0x146B)
        .Field(5, kSmbiosString, 0x146C)
        .Field(6, kSmbiosString, 0x146D)
        .Field(7, kSmbiosString, 0x146E)
        .Field(8, kSmbiosUuid, 0x146F)
        .Field(24, kSmbiosByte, 0x1918)
        .Field(25, kSmbiosString, 0x1919)
        .Field(26, kSmbiosString, 0x191A);
    m.Type(2, 0x1471)
        .Field(4, kSmbiosString, 0x1472)
        .Field(5, kSmbiosString, 0x1473)
        .Field(6, kSmbiosString, 0x1474)
        .Field(7, kSmbiosString, 0x191B)
        .Field(8, kSmbiosString, 0x191C)
        .Field(9, kSmbiosByte, 0x191D)
        .Field(10, kSmbiosString, 0x191E)
        .Field(11, kSmbiosWord, 0x191F)
        .Field(13, kSmbiosByte, 0x1920)
        .Field(14, kSmbiosByte, 0x1921);
    // Each word at 15, 17, ..., 53 opens its own instance. A word that lies past the structure's
    // formatted length is skipped before an instance opens, so absent items create no instances.
    for (int k = 0; k < kRepeats; ++k) m.Field(static_cast<uint8_t>(15 + 2 * k), kSmbiosWord, 0x1922).NewInstance();
    m.Type(3, 0x1476)
        .Field(4, kSmbiosString, 0x1477)
        .Bits(5, 0, 6, 0x1478)
        .Bits(5, 7, 7, 0x1923)
        .Field(6, kSmbiosString, 0x1479)
        .Field(7, kSmbiosString, 0x147A)
        .Field(8, kSmbiosString, 0x147B)
        .Field(9, kSmbiosByte, 0x147C)
        .Field(10, kSmbiosByte, 0x147D)
        .Field(11, kSmbiosByte, 0x147E)
        .Field(12, kSmbiosByte, 0x147F)
        .Field(13, kSmbiosDword, 0x1480)
        .Field(17, kSmbiosByte, 0x1924)
        .Field(18, kSmbiosByte, 0x1925);
}

void AddProcessorMemoryAndCache(CMapBuilder& m) {
    // Byte 6 drops 0xFE through its sentinel, and the kSmbiosFamily2 row at 40 writes the same
    // attribute 0x1485 only when byte 6 is 0xFE, so at most one of the two is stored. Bytes 35 to
    // 37 drop zero, Bits(38, 0, 15) reads a word, and byte 17 is decoded as a voltage.
    m.Type(4, 0x1482)
        .Field(4, kSmbiosString, 0x1483)
        .Field(5, kSmbiosByte, 0x1484)
        .Field(6, kSmbiosByte, 0x1485).Sentinel(0xFE)
        .Field(7, kSmbiosString, 0x1486)
        .Field(8, kSmbiosQword, 0x1487)
        .Field(16, kSmbiosString, 0x1488)
        .Field(17, kSmbiosVoltage, 0x1489)
        .Field(18, kSmbiosWord, 0x148A)
        .Field(20, kSmbiosWord, 0x148B)
        .Field(22, kSmbiosWord, 0x148C)
        .Bits(24, 0, 2, 0x148D)
        .Bits(24, 6, 6, 0x1926)
        .Field(25, kSmbiosByte, 0x148E)
        .Field(26, kSmbiosWord, 0x148F)
        .Field(28, kSmbiosWord, 0x1490)
        .Field(30, kSmbiosWord, 0x1491)
        .Field(32, kSmbiosString, 0x1492)
        .Field(33, kSmbiosString, 0x1927)
        .Field(34, kSmbiosString, 0x1928)
        .Field(35, kSmbiosByte, 0x1929).Sentinel(0)
        .Field(36, kSmbiosByte, 0x192A).Sentinel(0)
        .Field(37, kSmbiosByte, 0x192B).Sentinel(0)
        .Bits(38, 0, 15, 0x192C)
        .Field(40, kSmbiosFamily2, 0x1485);
    m.Type(5, 0x1494)
        .Field(4, kSmbiosByte, 0x1495)
        .Field(5, kSmbiosByte, 0x1496)
        .Field(6, kSmbiosByte, 0x1497)
        .Field(7, kSmbiosByte, 0x1498)
        .Field(8, kSmbiosPowerOfTwo, 0x1499)
        .Field(9, kSmbiosWord, 0x149A)
        .Field(11, kSmbiosWord, 0x149B)
        .Field(13, kSmbiosByte, 0x149C);
    // kSmbiosPowerOfTwo uses only bits 0-6 of bytes 9 and 10, so a separate Bits row reads bit 7
    // of each: 0x8A gives 1 << 10 = 1024 and a bit of 1.
    m.Type(6, 0x149E)
        .Field(4, kSmbiosString, 0x149F)
        .Field(5, kSmbiosByte, 0x14A0)
        .Field(6, kSmbiosByte, 0x14A1)
        .Field(7, kSmbiosWord, 0x14A2)
        .Field(9, kSmbiosPowerOfTwo, 0x14A3)
        .Bits(9, 7, 7, 0x14A6)
        .Field(10, kSmbiosPowerOfTwo, 0x14A4)
        .Bits(10, 7, 7, 0x192D)
        .Field(11, kSmbiosByte, 0x14A5);
    // Bits(5, 0, 2) with Addend(1) turns a raw 0 into 1. The bit rows at 5 read a whole word
    // because the last of them reaches bit 9; the cache-size words at 7 and 9 scale by 64 when bit
    // 15 is set.
    m.Type(7, 0x14A8)
        .Field(4, kSmbiosString, 0x14AF)
        .Bits(5, 0, 2, 0x14AA).Addend(1)
        .Bits(5, 3, 3, 0x14AB)
        .Bits(5, 5, 6, 0x14AC)
        .Bits(5, 7, 7, 0x14AD)
        .Bits(5, 8, 9, 0x14AE)
        .Field(7, kSmbiosCacheSize, 0x14B0)
        .Field(9, kSmbiosCacheSize, 0x14B1)
        .Field(11, kSmbiosWord, 0x14B2)
        .Field(13, kSmbiosWord, 0x14B3)
        .Field(15, kSmbiosByte, 0x14B4)
        .Field(16, kSmbiosByte, 0x14B5)
        .Field(17, kSmbiosByte, 0x14B6)
        .Field(18, kSmbiosByte, 0x192E);
}

void AddPortsSlotsAndStrings(CMapBuilder& m) {
    m.Type(8, 0x14B8)
        .Field(4, kSmbiosString, 0x14B9)
        .Field(5, kSmbiosByte, 0x14BA)
        .Field(6, kSmbiosString, 0x14BB)
        .Field(7, kSmbiosByte, 0x14BC)
        .Field(8, kSmbiosByte, 0x192F);
    // The word at 13 drops 0xFFFF and the byte at 15 drops 0xFF. Device and function both come
    // from byte 16, as its top five and low three bits: 0x1A gives device 3 and function 2, and
    // 0xFF gives neither.
    m.Type(9, 0x14BE)
        .Field(4, kSmbiosString, 0x14BF)
        .Field(5, kSmbiosByte, 0x14C0)
        .Field(6, kSmbiosByte, 0x14C1)
        .Field(7, kSmbiosByte, 0x14C2)
        .Field(8, kSmbiosByte, 0x14C3)
        .Field(9, kSmbiosWord, 0x14C4)
        .Field(11, kSmbiosByte, 0x14C5)
        .Field(12, kSmbiosByte, 0x1930)
        .Field(13, kSmbiosWord, 0x1931).Sentinel(0xFFFF)
        .Field(15, kSmbiosByte, 0x1932).Sentinel(0xFF)
        .Field(16, kSmbiosDevice, 0x1933)
        .Field(16, kSmbiosFunction, 0x1934);
    // Only the handle precedes the list. Each two-byte item at 4 + 2k opens its instance at its
    // first bit row, and the string named by the item's second byte joins it.
    m.Type(10, 0x14C7);
    for (int k = 0; k < kRepeats; ++k) {
        const uint8_t at = static_cast<uint8_t>(4 + 2 * k);
        m.Bits(at, 0, 6, 0x14C8).NewInstance()
            .Bits(at, 7, 7, 0x14C9)
            .Field(static_cast<uint8_t>(at + 1), kSmbiosString, 0x1935);
    }
    // Strings 1 to 20 each open an instance. A number past the end of the string set decodes to
    // empty text, which is skipped before an instance opens, so only strings that exist create
    // instances.
    m.Type(11, 0x14CB);
    for (int k = 1; k <= kRepeats; ++k) m.FixedString(static_cast<uint8_t>(k), 0x14CC).NewInstance();
    m.Type(12, 0x14CE);
    for (int k = 1; k <= kRepeats; ++k) m.FixedString(static_cast<uint8_t>(k), 0x14CF).NewInstance();
    // Byte 4 also limits how many of the numbered strings below are read.
    m.Type(13, 0x14D1)
        .Field(4, kSmbiosByte, 0x14D2)
        .Bits(5, 0, 0, 0x14D3)
        .Field(21, kSmbiosString, 0x14D4);
    // DecodeStructure skips any string number above the count in byte 4.
    for (int k = 1; k <= kRepeats; ++k) m.FixedString(static_cast<uint8_t>(k), 0x1936).NewInstance();
    m.Type(14, 0x14D6).Field(4, kSmbiosString, 0x14D7);
    // Three-byte items start at 5 + 3k: the byte opens the instance and the word after it joins
    // that instance.
    for (int k = 0; k < kRepeats; ++k) {
        const uint8_t at = static_cast<uint8_t>(5 + 3 * k);
        m.Field(at, kSmbiosByte, 0x14D8).NewInstance().Field(static_cast<uint8_t>(at + 1), kSmbiosWord, 0x14D9);
    }
    m.Type(15, 0x14DC)
        .Field(4, kSmbiosWord, 0x14DD)
        .Field(6, kSmbiosWord, 0x14DE)
        .Field(8, kSmbiosWord, 0x14DF)
        .Field(10, kSmbiosByte, 0x14E0)
        .Field(11, kSmbiosByte, 0x14E1)
        .Field(12, kSmbiosDword, 0x14E2)
        .Field(16, kSmbiosDword, 0x14E3)
        .Field(20, kSmbiosByte, 0x14E4)
        .Field(21, kSmbiosByte, 0x14E5);
}

void AddMemoryStructures(CMapBuilder& m) {
    // The dword at 7 turns 0x80000000 into 0, which Sentinel(0) then drops. The qword at 15 writes
    // the same attribute divided by 1024, so 0x200000000 gives 8388608, and any result of 0 is
    // dropped.
    m.Type(16, 0x14E7)
        .Field(4, kSmbiosByte, 0x14E8)
        .Field(5, kSmbiosByte, 0x14E9)
        .Field(6, kSmbiosByte, 0x14EA)
        .Field(7, kSmbiosCapacity, 0x14EB).Sentinel(0)
        .Field(11, kSmbiosWord, 0x14EC)
        .Field(13, kSmbiosWord, 0x1937)
        .Field(15, kSmbiosQword, 0x14EB).Divisor(1024).Sentinel(0);
    // The word at 12 drops 0x7FFF through its sentinel, and the dword at 28 then supplies the same
    // attribute 0x14F3 when it is nonzero; a size word of 0x2000 is stored as 8192. Bits(19, 1,
    // 14) reads a word.
    m.Type(17, 0x14EE)
        .Field(4, kSmbiosWord, 0x14EF)
        .Field(6, kSmbiosWord, 0x14F0)
        .Field(8, kSmbiosWord, 0x14F1)
        .Field(10, kSmbiosWord, 0x14F2)
        .Field(12, kSmbiosMemorySize, 0x14F3).Sentinel(0x7FFF)
        .Field(14, kSmbiosByte, 0x14F4)
        .Field(15, kSmbiosByte, 0x14F5)
        .Field(16, kSmbiosString, 0x14F6)
        .Field(17, kSmbiosString, 0x14F7)
        .Field(18, kSmbiosByte, 0x14F8)
        .Bits(19, 1, 14, 0x14F9)
        .Field(21, kSmbiosWord, 0x1938).Sentinel(0)
        .Field(23, kSmbiosString, 0x1939)
        .Field(24, kSmbiosString, 0x193A)
        .Field(25, kSmbiosString, 0x193B)
        .Field(26, kSmbiosString, 0x193C)
        .Bits(27, 0, 3, 0x193D)
        .Field(28, kSmbiosDword, 0x14F3).Sentinel(0)
        .Field(32, kSmbiosWord, 0x193E).Sentinel(0);
    m.Type(18, 0x14FB)
        .Field(4, kSmbiosByte, 0x14FC)
        .Field(5, kSmbiosByte, 0x14FD)
        .Field(6, kSmbiosByte, 0x14FE)
        .Field(7, kSmbiosDword, 0x14FF)
        .Field(11, kSmbiosDword, 0x1500)
        .Field(15, kSmbiosDword, 0x1501)
        .Field(19, kSmbiosDword, 0x193F);
    // The 32-bit start and end drop 0xFFFFFFFF, and the qwords at 15 and 23, divided by 1024 and
    // dropped when zero, write the same attributes. When both rows of a pair hold usable values,
    // both are stored.
    m.Type(19, 0x1503)
        .Field(4, kSmbiosDword, 0x1504).Sentinel(0xFFFFFFFF)
        .Field(8, kSmbiosDword, 0x1505).Sentinel(0xFFFFFFFF)
        .Field(12, kSmbiosWord, 0x1506)
        .Field(14, kSmbiosByte, 0x1940)
        .Field(15, kSmbiosQword, 0x1504).Divisor(1024).Sentinel(0)
        .Field(23, kSmbiosQword, 0x1505).Divisor(1024).Sentinel(0);
    // Same scheme as type 19, with the qwords at 19 and 27.
    m.Type(20, 0x1508)
        .Field(4, kSmbiosDword, 0x1509).Sentinel(0xFFFFFFFF)
        .Field(8, kSmbiosDword, 0x150A).Sentinel(0xFFFFFFFF)
        .Field(12, kSmbiosWord, 0x150B)
        .Field(14, kSmbiosWord, 0x150C)
        .Field(16, kSmbiosByte, 0x150D)
        .Field(17, kSmbiosByte, 0x150E)
        .Field(18, kSmbiosByte, 0x1941)
        .Field(19, kSmbiosQword, 0x1509).Divisor(1024).Sentinel(0)
        .Field(27, kSmbiosQword, 0x150A).Divisor(1024).Sentinel(0);
    m.Type(21, 0x1510)
        .Field(4, kSmbiosByte, 0x1511)
        .Field(5, kSmbiosByte, 0x1512)
        .Field(6, kSmbiosByte, 0x1942);
    // The word at 18 splits into bits 0-4, 5-8 and 9-15, and the last of these is stored with 1980
    // added to its raw value.
    m.Type(22, 0x1514)
        .Field(4, kSmbiosString, 0x1515)
        .Field(5, kSmbiosString, 0x1516)
        .Field(6, kSmbiosString, 0x1517)
        .Field(7, kSmbiosString, 0x1518)
        .Field(8, kSmbiosString, 0x1519)
        .Field(9, kSmbiosByte, 0x151A)
        .Field(10, kSmbiosWord, 0x151B)
        .Field(12, kSmbiosWord, 0x151C)
        .Field(14, kSmbiosString, 0x151D)
        .Field(15, kSmbiosByte, 0x151E)
        .Field(16, kSmbiosWord, 0x151F)
        .Bits(18, 0, 4, 0x1520)
        .Bits(18, 5, 8, 0x1521)
        .Bits(18, 9, 15, 0x1522).Addend(1980)
        .Field(20, kSmbiosString, 0x1523)
        .Field(21, kSmbiosByte, 0x1524)
        .Field(22, kSmbiosDword, 0x1943);
}

// Voltage, temperature and current probes share one layout.
void AddProbe(CMapBuilder& m, uint32_t type, uint32_t firstId, uint32_t nominalId) {
    // Ids run on from firstId: the handle, then +1 for the string at 4, +2 and +3 for the two bit
    // fields of byte 5, +4 to +8 for the words at 6 to 14, and +9 for the dword at 16. Only the
    // word at 20 takes its own nominalId.
    m.Type(type, firstId)
        .Field(4, kSmbiosString, firstId + 1)
        .Bits(5, 0, 4, firstId + 2)
        .Bits(5, 5, 7, firstId + 3)
        .Field(6, kSmbiosWord, firstId + 4)
        .Field(8, kSmbiosWord, firstId + 5)
        .Field(10, kSmbiosWord, firstId + 6)
        .Field(12, kSmbiosWord, firstId + 7)
        .Field(14, kSmbiosWord, firstId + 8)
        .Field(16, kSmbiosDword, firstId + 9)
        .Field(20, kSmbiosWord, nominalId);
}

void AddSystemAndManagement(CMapBuilder& m) {
    m.Type(23, 0x1526)
        .Bits(4, 0, 0, 0x1527)
        .Bits(4, 1, 2, 0x1528)
        .Bits(4, 3, 4, 0x1529)
        .Bits(4, 5, 5, 0x152A)
        .Field(5, kSmbiosWord, 0x152B)
        .Field(7, kSmbiosWord, 0x152C)
        .Field(9, kSmbiosWord, 0x152D)
        .Field(11, kSmbiosWord, 0x1944);
    m.Type(24, 0x152F)
        .Bits(4, 0, 1, 0x1530)
        .Bits(4, 2, 3, 0x1531)
        .Bits(4, 4, 5, 0x1532)
        .Bits(4, 6, 7, 0x1945);
    m.Type(25, 0x1534)
        .Field(4, kSmbiosByte, 0x1535)
        .Field(5, kSmbiosByte, 0x1536)
        .Field(6, kSmbiosByte, 0x1537)
        .Field(7, kSmbiosByte, 0x1538)
        .Field(8, kSmbiosByte, 0x1946);
    // Types 26, 28 and 29 share AddProbe and take the ids 0x153A-0x1543, 0x154C-0x1555 and
    // 0x1557-0x1560.
    AddProbe(m, 26, 0x153A, 0x1947);
    m.Type(27, 0x1545)
        .Field(4, kSmbiosWord, 0x1546)
        .Bits(6, 0, 4, 0x1547)
        .Bits(6, 5, 7, 0x1548)
        .Field(7, kSmbiosByte, 0x1549)
        .Field(8, kSmbiosDword, 0x154A)
        .Field(12, kSmbiosWord, 0x1948);
    AddProbe(m, 28, 0x154C, 0x1949);
    AddProbe(m, 29, 0x1557, 0x194A);
    m.Type(30, 0x1562).Field(4, kSmbiosString, 0x1563).Bits(5, 0, 1, 0x194B);
    // Type 32 maps only the byte at offset 10 besides its handle.
    m.Type(32, 0x1565).Field(10, kSmbiosByte, 0x194C);
    m.Type(33, 0x1567)
        .Field(4, kSmbiosByte, 0x1568)
        .Field(5, kSmbiosByte, 0x1569)
        .Field(6, kSmbiosByte, 0x156A)
        .Field(7, kSmbiosDword, 0x156B)
        .Field(11, kSmbiosDword, 0x156C)
        .Field(15, kSmbiosDword, 0x156D)
        .Field(19, kSmbiosDword, 0x156E)
        .Field(23, kSmbiosDword, 0x156F)
        .Field(27, kSmbiosDword, 0x194D);
    m.Type(34, 0x1571)
        .Field(4, kSmbiosString, 0x1572)
        .Field(5, kSmbiosByte, 0x1573)
        .Field(6, kSmbiosDword, 0x1574)
        .Field(10, kSmbiosByte, 0x194E);
    m.Type(35, 0x1576)
        .Field(4, kSmbiosString, 0x1577)
        .Field(5, kSmbiosWord, 0x1578)
        .Field(7, kSmbiosWord, 0x1579)
        .Field(9, kSmbiosWord, 0x194F);
    m.Type(36, 0x157B)
        .Field(4, kSmbiosWord, 0x157C)
        .Field(6, kSmbiosWord, 0x157D)
        .Field(8, kSmbiosWord, 0x157E)
        .Field(10, kSmbiosWord, 0x157F)
        .Field(12, kSmbiosWord, 0x1580)
        .Field(14, kSmbiosWord, 0x1581);
    m.Type(37, 0x1785)
        .Field(4, kSmbiosByte, 0x1786)
        .Field(5, kSmbiosByte, 0x1787)
        .Field(6, kSmbiosByte, 0x1788);
    // Items start at 7 + 3k as in type 14: the byte opens the instance and the word after it
    // joins.
    for (int k = 0; k < kRepeats; ++k) {
        const uint8_t at = static_cast<uint8_t>(7 + 3 * k);
        m.Field(at, kSmbiosByte, 0x1789).NewInstance().Field(static_cast<uint8_t>(at + 1), kSmbiosWord, 0x178A);
    }
    m.Type(38, 0x178C)
        .Field(4, kSmbiosByte, 0x178D)
        .Field(5, kSmbiosByte, 0x178E)
        .Field(6, kSmbiosByte, 0x178F)
        .Field(7, kSmbiosByte, 0x1790)
        .Field(8, kSmbiosQword, 0x1791)
        .Bits(16, 0, 5, 0x1950)
        .Bits(16, 6, 7, 0x1951)
        .Field(17, kSmbiosByte, 0x1952);
    m.Type(39, 0x1793)
        .Field(4, kSmbiosByte, 0x1794)
        .Field(5, kSmbiosString, 0x1795)
        .Field(6, kSmbiosString, 0x1796)
        .Field(7, kSmbiosString, 0x1797)
        .Field(8, kSmbiosString, 0x1798)
        .Field(9, kSmbiosString, 0x1799)
        .Field(10, kSmbiosString, 0x179A)
        .Field(11, kSmbiosString, 0x179B)
        .Field(12, kSmbiosWord, 0x179C)
        .Bits(14, 0, 2, 0x179D)
        .Bits(14, 3, 6, 0x179E)
        .Bits(14, 7, 9, 0x179F)
        .Bits(14, 10, 13, 0x17A0)
        .Field(16, kSmbiosWord, 0x17A1)
        .Field(18, kSmbiosWord, 0x17A2)
        .Field(20, kSmbiosWord, 0x17A3);
    // Ends with the same bus fields as type 9, shifted: sentinels on 7 and 9, and device and
    // function both taken from byte 10.
    m.Type(41, 0x1821)
        .Field(4, kSmbiosString, 0x1822)
        .Bits(5, 0, 6, 0x1823)
        .Bits(5, 7, 7, 0x1824)
        .Field(6, kSmbiosByte, 0x1825)
        .Field(7, kSmbiosWord, 0x1826).Sentinel(0xFFFF)
        .Field(9, kSmbiosByte, 0x1827).Sentinel(0xFF)
        .Field(10, kSmbiosDevice, 0x1828)
        .Field(10, kSmbiosFunction, 0x1829);
    // Types 204 and 226 fall in the range of 128 and above that SMBIOS leaves to vendor-defined
    // structures.
    m.Type(204, 0x1801)
        .Field(4, kSmbiosString, 0x1802)
        .Field(5, kSmbiosString, 0x1803)
        .Field(6, kSmbiosString, 0x1804)
        .Field(7, kSmbiosString, 0x1805)
        .Field(8, kSmbiosByte, 0x1806)
        .Field(9, kSmbiosByte, 0x1807)
        .Field(10, kSmbiosString, 0x1808)
        .Field(11, kSmbiosString, 0x1809);
    // The 16 bytes at 4 become 32 hex digits, and the string index byte at 20 comes right after
    // them.
    m.Type(226, 0x1845).Field(4, kSmbiosUuid, 0x1846).Field(20, kSmbiosString, 0x1847);
}

// Adds the five groups of types in ascending order. reserve(600) sets only the starting capacity,
// and the vector grows past it if needed.
std::vector<SSmbiosField> BuildFieldMap() {
    std::vector<SSmbiosField> rows;
    rows.reserve(600);
    CMapBuilder m(rows);
    AddBiosAndSystem(m);
    AddProcessorMemoryAndCache(m);
    AddPortsSlotsAndStrings(m);
    AddMemoryStructures(m);
    AddSystemAndManagement(m);
    return rows;
}

}  // namespace

// Built on the first call and kept for the rest of the program. C++ runs this initialization once
// even with concurrent callers, and the returned reference stays valid.
const std::vector<SSmbiosField>& SmbiosFieldMap() {
    static const std::vector<SSmbiosField> rows = BuildFieldMap();
    return rows;
}
