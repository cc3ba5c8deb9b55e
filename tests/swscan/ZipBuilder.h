// Byte builders for archives the tests list: little-endian fields and zip
// files with stored members of chosen sizes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tmtest {

struct Bytes {
    std::vector<uint8_t> b;
    Bytes& u8(uint32_t v) {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Bytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    Bytes& str(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& zeros(size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
    Bytes& field(const std::string& s, size_t width) {
        std::string t = s.substr(0, width);
        return str(t).zeros(width - t.size());
    }
    Bytes& append(const Bytes& other) {
        b.insert(b.end(), other.b.begin(), other.b.end());
        return *this;
    }
    size_t size() const { return b.size(); }
};

// 2021-03-04 05:06:08 as a DOS date-time.
inline constexpr uint32_t kDosDate = ((2021 - 1980) << 9) | (3 << 5) | 4;
inline constexpr uint32_t kDosTime = (5 << 11) | (6 << 5) | 4;
inline constexpr uint32_t kDosDateTime = (kDosDate << 16) | kDosTime;

struct ZipMember {
    std::string name;
    uint32_t packed;
    uint32_t unpacked;
    uint32_t crc;
    std::string extra = {};
};

inline Bytes MakeZip(const std::vector<ZipMember>& members, const std::string& comment = "") {
    Bytes local, central;
    for (const auto& m : members) {
        uint32_t offset = static_cast<uint32_t>(local.size());
        local.u32(0x04034B50).u16(20).u16(0).u16(0).u32(kDosDateTime).u32(m.crc).u32(m.packed).u32(m.unpacked);
        local.u16(static_cast<uint32_t>(m.name.size())).u16(0).str(m.name).zeros(m.packed);
        central.u32(0x02014B50).u16(20).u16(20).u16(0).u16(0).u32(kDosDateTime).u32(m.crc).u32(m.packed);
        central.u32(m.unpacked).u16(static_cast<uint32_t>(m.name.size())).u16(static_cast<uint32_t>(m.extra.size()));
        central.u16(0).u16(0).u16(0).u32(0).u32(offset).str(m.name).str(m.extra);
    }
    Bytes zip = local;
    uint32_t cdOffset = static_cast<uint32_t>(zip.size());
    zip.append(central);
    zip.u32(0x06054B50).u16(0).u16(0).u16(static_cast<uint32_t>(members.size()));
    zip.u16(static_cast<uint32_t>(members.size())).u32(static_cast<uint32_t>(central.size())).u32(cdOffset);
    zip.u16(static_cast<uint32_t>(comment.size())).str(comment);
    return zip;
}

}  // namespace tmtest
