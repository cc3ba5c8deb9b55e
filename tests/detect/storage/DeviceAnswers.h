// Made-up answers of storage devices: standard INQUIRY data and ATA IDENTIFY
// data with chosen texts.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tmtest {

// 36 bytes; each text cut to its field (8, 16, 4) and padded with blanks.
inline std::vector<uint8_t> InquiryData(uint8_t type, const std::string& vendor, const std::string& product,
                                        const std::string& revision) {
    std::vector<uint8_t> d(36, ' ');
    d[0] = type;
    std::fill(d.begin() + 1, d.begin() + 8, 0);
    std::copy_n(vendor.begin(), std::min<size_t>(8, vendor.size()), d.begin() + 8);
    std::copy_n(product.begin(), std::min<size_t>(16, product.size()), d.begin() + 16);
    std::copy_n(revision.begin(), std::min<size_t>(4, revision.size()), d.begin() + 32);
    return d;
}

// 512 bytes, the strings stored as big-endian words.
inline std::vector<uint8_t> IdentifyData(const std::string& serial, const std::string& firmware,
                                         const std::string& model) {
    std::vector<uint8_t> d(512, 0);
    auto put = [&](size_t at, std::string text, size_t n) {
        text.resize(n, ' ');
        for (size_t i = 0; i < n; i += 2) {
            d[at + i] = static_cast<uint8_t>(text[i + 1]);
            d[at + i + 1] = static_cast<uint8_t>(text[i]);
        }
    };
    put(20, serial, 20);
    put(46, firmware, 8);
    put(54, model, 40);
    return d;
}

}  // namespace tmtest
