// Byte builders for archives the tests list: little-endian fields, zip files
// with stored members of chosen sizes and LZH members of header level 1.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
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
    std::string data = {};  // the member's first bytes; zeros after them
};

inline Bytes MakeZip(const std::vector<ZipMember>& members, const std::string& comment = "") {
    Bytes local, central;
    for (const auto& m : members) {
        uint32_t offset = static_cast<uint32_t>(local.size());
        local.u32(0x04034B50).u16(20).u16(0).u16(0).u32(kDosDateTime).u32(m.crc).u32(m.packed).u32(m.unpacked);
        local.u16(static_cast<uint32_t>(m.name.size())).u16(0).str(m.name).str(m.data).zeros(m.packed - m.data.size());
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

// A stored (-lh0-) LZH member of header level 1 made on MS-DOS, whose
// extended headers (type and data each) follow the base header; their sizes
// count towards the packed size. rawChain, when given, replaces the chain as
// built: the first extended header's size (2 bytes), then the headers.
inline Bytes LzhLevelOne(const std::string& name, const std::vector<std::pair<uint8_t, std::string>>& extended,
                         const std::string& data, const Bytes* rawChain = nullptr) {
    Bytes chain;
    uint32_t first = extended.empty() ? 0 : static_cast<uint32_t>(3 + extended[0].second.size());
    for (size_t i = 0; i < extended.size(); ++i) {
        uint32_t next = i + 1 < extended.size() ? static_cast<uint32_t>(3 + extended[i + 1].second.size()) : 0;
        chain.u8(extended[i].first).str(extended[i].second).u16(next);
    }
    if (rawChain && rawChain->size() >= 2) {
        first = static_cast<uint32_t>(rawChain->b[0] | (rawChain->b[1] << 8));
        chain.b.assign(rawChain->b.begin() + 2, rawChain->b.end());
    }
    const uint32_t n = static_cast<uint32_t>(name.size());
    const uint32_t size = static_cast<uint32_t>(data.size());
    Bytes base;  // from the method on; the header's first two bytes are its size and checksum
    base.str("-lh0-").u32(static_cast<uint32_t>(chain.size()) + size).u32(size).u32(kDosDateTime);
    base.u8(0x20).u8(1).u8(n).str(name).u16(0x1234).u8('M').u16(first);
    uint32_t sum = 0;
    for (uint8_t byte : base.b) sum += byte;
    Bytes h;
    h.u8(static_cast<uint32_t>(base.size())).u8(sum).append(base).append(chain).str(data);
    return h;
}

}  // namespace tmtest
