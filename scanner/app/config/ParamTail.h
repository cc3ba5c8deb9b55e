// The 55-byte trailer of the data appended to the program file: the absolute
// offsets of the configuration record and of items 1 to 8.
#pragma once
#include <cstdint>

class CQSEStream;

class CParamTail {
public:
    static constexpr uint32_t kSize = 55;
    static constexpr uint32_t kMagic = 0x9F705075u;
    static constexpr int32_t kItemCount = 8;

    // Seeks to the trailer's place and reads it; true when the stream
    // reported no error and the magic is right.
    bool Read(CQSEStream& stream);

    // Offset of item 1 to 8; 0 for an unused or unknown item.
    uint32_t GetItemOffset(int32_t item) const {
        return item >= 1 && item <= kItemCount ? m_ItemOffsets[item - 1] : 0;
    }

    uint8_t m_ProductMajor = 0;
    uint8_t m_ProductMinor = 0;
    uint8_t m_ProductRevision = 0;
    uint32_t m_Magic = 0;
    uint32_t m_ConfigOffset = 0;
    uint32_t m_Reserved1 = 0;
    uint32_t m_ItemCountField = 0;
    uint32_t m_ItemOffsets[kItemCount] = {};
    uint32_t m_Reserved2 = 0;
};

// Where the trailer lies: the last 55 bytes, or up to 14 bytes before the
// certificate table of a signed PE32 or PE32+ file.
uint32_t FindParamTailOffset(CQSEStream& stream);
