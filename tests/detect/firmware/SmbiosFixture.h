// Made-up SMBIOS tables: structures from their formatted bytes and strings,
// the bare table, the "_DMI_" part and the "dmidecode --dump-bin" file form.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"

class CSmbiosBuilder {
public:
    // body: the formatted bytes after the 4-byte header.
    CSmbiosBuilder& Add(uint8_t type, uint16_t handle, const std::vector<uint8_t>& body,
                        const std::vector<std::string>& strings = {}) {
        m_Table.push_back(type);
        m_Table.push_back(static_cast<uint8_t>(4 + body.size()));
        m_Table.push_back(static_cast<uint8_t>(handle));
        m_Table.push_back(static_cast<uint8_t>(handle >> 8));
        m_Table.insert(m_Table.end(), body.begin(), body.end());
        for (const std::string& s : strings) {
            m_Table.insert(m_Table.end(), s.begin(), s.end());
            m_Table.push_back(0);
        }
        if (strings.empty()) m_Table.push_back(0);
        m_Table.push_back(0);
        ++m_Count;
        return *this;
    }
    CSmbiosBuilder& Raw(const std::vector<uint8_t>& bytes) {
        m_Table.insert(m_Table.end(), bytes.begin(), bytes.end());
        return *this;
    }
    CSmbiosBuilder& End() { return Add(127, 0xFEFF, {}); }

    const std::vector<uint8_t>& Table() const { return m_Table; }
    uint16_t Count() const { return m_Count; }

    // The "_DMI_" part for this table (count 0: take the structure count).
    std::vector<uint8_t> Dmi(uint32_t address = 0, uint8_t bcd = 0x28, uint16_t count = 0) const {
        std::vector<uint8_t> d(16, 0);
        memcpy(d.data(), "_DMI_", 5);
        Put16(d, 6, static_cast<uint16_t>(m_Table.size()));
        Put32(d, 8, address);
        Put16(d, 12, count ? count : m_Count);
        d[14] = bcd;
        d[5] = Checksum(d, 0, 15);
        return d;
    }
    // The 32-byte entry record: "_SM_" head (version major.minor) and "_DMI_" part.
    std::vector<uint8_t> Entry(uint8_t major, uint8_t minor, uint32_t address = 0) const {
        std::vector<uint8_t> e(32, 0);
        memcpy(e.data(), "_SM_", 4);
        e[5] = 0x1F;
        e[6] = major;
        e[7] = minor;
        Put16(e, 8, 0x100);
        const std::vector<uint8_t> d = Dmi(address, static_cast<uint8_t>((major << 4) | minor));
        memcpy(e.data() + 16, d.data(), 16);
        e[4] = Checksum(e, 0, 0x1F);
        return e;
    }
    // What "dmidecode --dump-bin" writes: the entry at 0, the table at 0x20.
    std::vector<uint8_t> DumpBin(uint8_t major, uint8_t minor) const {
        std::vector<uint8_t> file = Entry(major, minor, 0x20);
        file.insert(file.end(), m_Table.begin(), m_Table.end());
        return file;
    }

    static void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    static void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
        Put16(b, at, static_cast<uint16_t>(v));
        Put16(b, at + 2, static_cast<uint16_t>(v >> 16));
    }
    // The byte that makes bytes [from, from+n) sum to 0 when placed at its slot (0 there now).
    static uint8_t Checksum(const std::vector<uint8_t>& b, size_t from, size_t n) {
        uint8_t sum = 0;
        for (size_t i = from; i < from + n; ++i) sum = static_cast<uint8_t>(sum + b[i]);
        return static_cast<uint8_t>(0x100 - sum);
    }

private:
    std::vector<uint8_t> m_Table;
    uint16_t m_Count = 0;
};

// Little-endian byte helpers for structure bodies.
inline std::vector<uint8_t> U16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
inline std::vector<uint8_t> U32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}
inline std::vector<uint8_t> U64(uint64_t v) {
    std::vector<uint8_t> b = U32(static_cast<uint32_t>(v)), h = U32(static_cast<uint32_t>(v >> 32));
    b.insert(b.end(), h.begin(), h.end());
    return b;
}
inline std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

inline void LoadDefinitionsOnce() {
    if (g_HwDefinitions.GetAll().GetCount() != 0) return;
    std::string path = TM_SOURCE_DIR;
    path.append("/scanner/core/data/vscandef.txt");
    CDataFile(g_HwDefinitions).ReadHwDefinitions(path);
}

// A value's text at instance n of its repeating group (-1: no index).
inline std::string ValueAt(const CHwRoot& store, int32_t id, int32_t instance = 0) {
    if (instance < 0) return store.GetValueText(id, nullptr);
    const CHwIndex index = CHwIndex::Single(instance);
    return store.GetValueText(id, &index);
}
