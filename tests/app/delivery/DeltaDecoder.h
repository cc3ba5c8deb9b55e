// Decoder of the delta compressor's output, written from the format's
// description and sharing nothing with the encoder: it rebuilds the new scan's
// XML from the previous scan's XML and the compressed delta, the way the
// collection point has to. Slow and plain on purpose (canonical codes decoded
// bit by bit).
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace deltadec {

class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    // Returns false at the end of the data.
    bool Bit(uint32_t& bit) {
        if (m_Pos >= m_Size * 8) return false;
        bit = (m_Data[m_Pos >> 3] >> (m_Pos & 7)) & 1;
        ++m_Pos;
        return true;
    }
    // Value sent low bit first.
    bool Bits(int n, uint32_t& value) {
        value = 0;
        for (int i = 0; i < n; ++i) {
            uint32_t b;
            if (!Bit(b)) return false;
            value |= b << i;
        }
        return true;
    }
    void Align() { m_Pos = (m_Pos + 7) & ~static_cast<size_t>(7); }
    bool Byte(uint8_t& b) {
        if (m_Pos % 8 != 0 || m_Pos / 8 >= m_Size) return false;
        b = m_Data[m_Pos / 8];
        m_Pos += 8;
        return true;
    }
    size_t BitPos() const { return m_Pos; }
    size_t BytesLeft() const { return m_Size - (m_Pos + 7) / 8; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Pos = 0;
};

// Canonical Huffman code from code lengths.
class Huffman {
public:
    // Returns false for an over-subscribed set of lengths.
    bool Build(const std::vector<int>& lengths) {
        m_Count.assign(16, 0);
        m_Symbols.clear();
        for (int len : lengths) m_Count[len]++;
        m_Count[0] = 0;
        int left = 1;
        for (int len = 1; len < 16; ++len) {
            left <<= 1;
            left -= m_Count[len];
            if (left < 0) return false;
        }
        std::vector<int> offs(16, 0);
        for (int len = 1; len < 15; ++len) offs[len + 1] = offs[len] + m_Count[len];
        m_Symbols.assign(lengths.size(), 0);
        for (size_t s = 0; s < lengths.size(); ++s)
            if (lengths[s] != 0) m_Symbols[offs[lengths[s]]++] = static_cast<int>(s);
        return true;
    }
    // -1: end of data or an unused code.
    int Decode(BitReader& in) const {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len < 16; ++len) {
            uint32_t b;
            if (!in.Bit(b)) return -1;
            code |= static_cast<int>(b);
            const int count = m_Count[len];
            if (code - count < first) return m_Symbols[index + (code - first)];
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        return -1;
    }

private:
    std::vector<int> m_Count;
    std::vector<int> m_Symbols;
};

struct Result {
    bool ok = false;
    std::string error;
    std::vector<uint64_t> slideOffsets;  // output size at each slide
    uint32_t referenceMatches = 0;
    uint32_t inputMatches = 0;
    uint32_t storedBlocks = 0;
    uint32_t fixedBlocks = 0;
    uint32_t dynamicBlocks = 0;
    std::vector<int> sourceSymbols;  // every source symbol in order (tests look at them)
    // Cursors c0, c1 after each reference match.
    std::vector<std::pair<int64_t, int64_t>> cursorTrace;
};

class Decoder {
public:
    Decoder(const std::vector<uint8_t>& reference, const std::vector<uint8_t>& delta)
        : m_Reference(reference), m_Delta(delta) {}

    Result Decode(std::vector<uint8_t>& out) {
        out.clear();
        m_Out = &out;
        if (!Run()) {
            m_Result.ok = false;
            if (m_Result.error.empty()) m_Result.error = "truncated";
        } else {
            m_Result.ok = true;
        }
        return m_Result;
    }

private:
    static constexpr int64_t kHalf = 32768;

    bool Fail(const std::string& why) {
        m_Result.error = why;
        return false;
    }

    bool Run() {
        if (m_Delta.size() < 2) return Fail("no stream header");
        const uint8_t cmf = m_Delta[0], flg = m_Delta[1];
        if ((cmf & 0x0F) != 5 || (cmf >> 4) != 7) return Fail("bad method or window");
        if ((cmf * 256 + flg) % 31 != 0) return Fail("bad header check");
        if (flg & 0x20) return Fail("preset dictionary");
        StartReference();
        BitReader in(m_Delta.data() + 2, m_Delta.size() - 2);
        uint64_t handedOver = 0;
        for (;;) {
            uint32_t last, type;
            if (!in.Bits(1, last) || !in.Bits(2, type)) return false;
            bool ok;
            if (type == 0) {
                ok = Stored(in);
                m_Result.storedBlocks++;
            } else if (type == 1) {
                ok = Fixed(in);
                m_Result.fixedBlocks++;
            } else if (type == 2) {
                ok = Dynamic(in);
                m_Result.dynamicBlocks++;
            } else {
                return Fail("bad block type");
            }
            if (!ok) return false;
            // The encoder's output buffer went out during this block: its
            // slide statistics start again.
            const uint64_t whole = 2 + in.BitPos() / 8;
            if (whole / 32768 > handedOver) {
                handedOver = whole / 32768;
                ClearStats();
            }
            if (last) break;
        }
        in.Align();
        uint8_t a[4];
        for (uint8_t& b : a)
            if (!in.Byte(b)) return Fail("truncated checksum");
        const uint32_t expected = (uint32_t(a[0]) << 24) | (uint32_t(a[1]) << 16) | (uint32_t(a[2]) << 8) | a[3];
        if (expected != Adler(*m_Out)) return Fail("checksum mismatch");
        if (in.BytesLeft() != 0) return Fail("data after the stream");
        return true;
    }

    static uint32_t Adler(const std::vector<uint8_t>& data) {
        uint32_t s1 = 1, s2 = 0;
        for (uint8_t b : data) {
            s1 = (s1 + b) % 65521;
            s2 = (s2 + s1) % 65521;
        }
        return (s2 << 16) | s1;
    }

    // ---- reference state, as the format describes it
    void StartReference() {
        m_Window.assign(2 * kHalf, 0);
        m_Fill = 0;
        m_Read = 0;
        if (m_Reference.size() > 2) {
            const size_t n = std::min<size_t>(m_Reference.size(), 2 * kHalf);
            std::memcpy(m_Window.data(), m_Reference.data(), n);
            m_Fill = static_cast<int64_t>(n);
            m_Read = n;
        }
        m_Cursor[0] = m_Cursor[1] = 0;
        m_Replace = 0;
        ClearStats();
    }

    void ClearStats() {
        m_Entries.clear();
        m_EntryStart = 0;
        m_LenSum = 0;
        m_WeightSum = 0;
        m_Since = 0;
    }

    void AfterReferenceMatch(int64_t start, uint32_t length, uint32_t value, int slot) {
        const int moved = value > 256 ? m_Replace : slot;
        m_Replace = moved ^ 1;
        m_Cursor[moved] = start + length;
        m_Result.cursorTrace.emplace_back(m_Cursor[0], m_Cursor[1]);
        if (m_Read >= m_Reference.size()) return;  // nothing left to bring in
        const uint32_t weight = static_cast<uint32_t>(m_Fill - start - 1026) * length;
        m_Entries.push_back({length, weight});
        m_LenSum += length;
        m_WeightSum += weight;
        while (m_Entries.size() - m_EntryStart > 1000 || m_LenSum > 4000) {
            m_LenSum -= m_Entries[m_EntryStart].first;
            m_WeightSum -= m_Entries[m_EntryStart].second;
            ++m_EntryStart;
        }
        if (++m_Since % 10 != 0) return;
        if (m_LenSum > 2000 && m_WeightSum / m_LenSum < 22000 && (m_Cursor[0] > kHalf || m_Cursor[1] > kHalf)) {
            Slide();
            ClearStats();
        }
    }

    void Slide() {
        std::memmove(m_Window.data(), m_Window.data() + kHalf, kHalf);
        std::fill(m_Window.begin() + kHalf, m_Window.end(), 0);
        const size_t n = std::min<size_t>(kHalf, m_Reference.size() - m_Read);
        std::memcpy(m_Window.data() + kHalf, m_Reference.data() + m_Read, n);
        m_Read += n;
        m_Fill = kHalf + static_cast<int64_t>(n);
        for (int64_t& c : m_Cursor)
            if (c > -32768) c -= kHalf;
        m_Result.slideOffsets.push_back(m_Out->size());
    }

    // ---- blocks
    bool Stored(BitReader& in) {
        in.Align();
        uint8_t b[4];
        for (uint8_t& x : b)
            if (!in.Byte(x)) return Fail("truncated stored header");
        const uint32_t len = b[0] | (b[1] << 8);
        const uint32_t nlen = b[2] | (b[3] << 8);
        if ((len ^ 0xFFFF) != nlen) return Fail("stored length check");
        for (uint32_t i = 0; i < len; ++i) {
            uint8_t x;
            if (!in.Byte(x)) return Fail("truncated stored data");
            m_Out->push_back(x);
        }
        return true;
    }

    bool Fixed(BitReader& in) {
        std::vector<int> lit(288), dist(30, 5);
        for (int i = 0; i < 288; ++i) lit[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        Huffman l, d;
        l.Build(lit);
        d.Build(dist);
        return Codes(in, l, d, nullptr);
    }

    // Fixed source codes are not canonical: 01 10 11 0000 0001 001xxxx.
    static int FixedSource(BitReader& in) {
        uint32_t v = 0;
        for (int i = 0; i < 2; ++i) {
            uint32_t b;
            if (!in.Bit(b)) return -1;
            v = (v << 1) | b;
        }
        if (v != 0) return static_cast<int>(v) - 1;
        uint32_t b;
        if (!in.Bit(b)) return -1;
        if (b == 0) {
            if (!in.Bit(b)) return -1;
            return 3 + static_cast<int>(b);
        }
        v = 0;
        for (int i = 0; i < 4; ++i) {
            if (!in.Bit(b)) return -1;
            v = (v << 1) | b;
        }
        return v == 15 ? -1 : 5 + static_cast<int>(v);
    }

    bool ReadLengths(BitReader& in, const Huffman& cl, int count, std::vector<int>& lengths) {
        lengths.assign(count, 0);
        int i = 0;
        while (i < count) {
            const int sym = cl.Decode(in);
            if (sym < 0) return Fail("bad code length code");
            uint32_t rep;
            int value, times;
            if (sym < 16) {
                lengths[i++] = sym;
                continue;
            }
            if (sym == 16) {
                if (i == 0) return Fail("repeat with no length");
                if (!in.Bits(2, rep)) return false;
                value = lengths[i - 1];
                times = 3 + static_cast<int>(rep);
            } else if (sym == 17) {
                if (!in.Bits(3, rep)) return false;
                value = 0;
                times = 3 + static_cast<int>(rep);
            } else {
                if (!in.Bits(7, rep)) return false;
                value = 0;
                times = 11 + static_cast<int>(rep);
            }
            if (i + times > count) return Fail("repeat past the list");
            while (times--) lengths[i++] = value;
        }
        return true;
    }

    bool Dynamic(BitReader& in) {
        uint32_t hlit, hdist, hsrc, hclen;
        if (!in.Bits(5, hlit) || !in.Bits(5, hdist) || !in.Bits(5, hsrc) || !in.Bits(4, hclen)) return false;
        const int nlit = static_cast<int>(hlit) + 257, ndist = static_cast<int>(hdist) + 1;
        const int nsrc = static_cast<int>(hsrc) + 1, ncl = static_cast<int>(hclen) + 4;
        if (nlit > 286 || ndist > 30 || nsrc > 20) return Fail("too many codes");
        static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        std::vector<int> clLengths(19, 0);
        for (int i = 0; i < ncl; ++i) {
            uint32_t v;
            if (!in.Bits(3, v)) return false;
            clLengths[order[i]] = static_cast<int>(v);
        }
        Huffman cl;
        if (!cl.Build(clLengths)) return Fail("bad code length code");
        std::vector<int> lit, dist, src;
        if (!ReadLengths(in, cl, nlit, lit) || !ReadLengths(in, cl, ndist, dist) || !ReadLengths(in, cl, nsrc, src))
            return false;
        if (lit[256] == 0) return Fail("no end-of-block code");
        Huffman l, d, s;
        if (!l.Build(lit) || !d.Build(dist) || !s.Build(src)) return Fail("over-subscribed code");
        return Codes(in, l, d, &s);
    }

    bool Codes(BitReader& in, const Huffman& lit, const Huffman& dist, const Huffman* src) {
        static const int lenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                        31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const int lenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                         2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static const int distBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                         33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static const int distExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                          6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (;;) {
            const int sym = lit.Decode(in);
            if (sym < 0) return Fail("bad literal/length code");
            if (sym < 256) {
                m_Out->push_back(static_cast<uint8_t>(sym));
                continue;
            }
            if (sym == 256) return true;
            const int li = sym - 257;
            if (li >= 29) return Fail("bad length symbol");
            uint32_t extra;
            if (!in.Bits(lenExtra[li], extra)) return false;
            const int shortLen = lenBase[li] + static_cast<int>(extra);
            const int di = dist.Decode(in);
            if (di < 0 || di >= 30) return Fail("bad distance code");
            if (!in.Bits(distExtra[di], extra)) return false;
            const uint32_t value = static_cast<uint32_t>(distBase[di] + static_cast<int>(extra)) - 1;
            const int s = src ? src->Decode(in) : FixedSource(in);
            if (s < 0 || s >= 20) return Fail("bad source code");
            m_Result.sourceSymbols.push_back(s);
            const uint32_t length = static_cast<uint32_t>(shortLen + 256 * (s / 5));
            const int kind = s % 5;
            if (kind == 0) {
                if (value == 0 || value > 32767 || value > m_Out->size()) return Fail("distance too far back");
                size_t from = m_Out->size() - value;
                for (uint32_t i = 0; i < length; ++i) m_Out->push_back((*m_Out)[from + i]);
                m_Result.inputMatches++;
                continue;
            }
            const int slot = (kind == 1 || kind == 3) ? 0 : 1;
            const int64_t start = kind <= 2 ? m_Cursor[slot] + value : m_Cursor[slot] - value;
            if (start < 0 || start + length > m_Fill) return Fail("reference match outside the window");
            m_Out->insert(m_Out->end(), m_Window.begin() + start, m_Window.begin() + start + length);
            m_Result.referenceMatches++;
            AfterReferenceMatch(start, length, value, slot);
        }
    }

    const std::vector<uint8_t>& m_Reference;
    const std::vector<uint8_t>& m_Delta;
    std::vector<uint8_t>* m_Out = nullptr;
    Result m_Result;

    std::vector<uint8_t> m_Window;
    int64_t m_Fill = 0;
    size_t m_Read = 0;
    int64_t m_Cursor[2] = {0, 0};
    int m_Replace = 0;
    std::vector<std::pair<uint32_t, uint32_t>> m_Entries;
    size_t m_EntryStart = 0;
    uint32_t m_LenSum = 0;
    uint32_t m_WeightSum = 0;
    uint32_t m_Since = 0;
};

inline Result Decode(const std::vector<uint8_t>& reference, const std::vector<uint8_t>& delta,
                     std::vector<uint8_t>& out) {
    return Decoder(reference, delta).Decode(out);
}

}  // namespace deltadec
