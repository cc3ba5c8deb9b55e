// A fixed-size set of numbered flags. Bit n of a set means value n of an
// enumeration list of the definitions file, which is where flags get names.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/ScanLogger.h"

class CBitSet {
public:
    explicit CBitSet(int32_t bitCount);
    CBitSet(const CBitSet& other);
    virtual ~CBitSet();
    CBitSet& operator=(const CBitSet& other) {
        Assign(other);
        return *this;
    }

    // The word-by-word operations work over the words both sets have.
    virtual CBitSet& operator|=(const CBitSet& other);
    virtual CBitSet& operator-=(const CBitSet& other);
    // Bits beyond the other set's words are cleared.
    virtual CBitSet& operator&=(const CBitSet& other);
    virtual void Assign(const CBitSet& other);
    virtual void ClearAll();
    virtual bool IsEmpty() const;
    virtual bool operator==(const CBitSet& other) const;
    virtual bool IsSubsetOf(const CBitSet& other) const;
    virtual bool IsSupersetOf(const CBitSet& other) const { return other.IsSubsetOf(*this); }
    virtual int32_t GetTypeId() const { return 0; }

    bool operator!=(const CBitSet& other) const { return !(*this == other); }

    // Bit numbers outside 0..count-1 are ignored.
    void SetBit(int32_t n);
    void ClearBit(int32_t n);
    bool IsSet(int32_t n) const { return n >= 0 && n < m_BitCount && (Words()[n / 32] >> (n % 32)) & 1; }
    void SetBits(const int32_t* bits, int32_t count);
    uint32_t GetValue() const { return m_Inline; }
    int32_t GetBitCount() const { return m_BitCount; }
    int32_t WordCount() const;
    int32_t GetByteSize() const;
    // Raw little-endian bytes in and out; at most the byte size.
    void SetBytes(const uint8_t* bytes, int32_t n);
    int32_t GetBytes(uint8_t* buffer, int32_t capacity) const;

    // The stream form: byteCount bytes (the byte size when 0), words little-endian.
    // Returns the stream's error number, logged as an error when not 0.
    template <class Stream>
    int32_t Read(Stream& stream, int32_t byteCount = 0);
    template <class Stream>
    int32_t Write(Stream& stream, int32_t byteCount = 0) const;

    static void Intersection(CBitSet& result, const CBitSet& a, const CBitSet& b);
    static int32_t NewTypeId();

protected:
    // Hands a class its type id the first time one of its objects is made.
    static void TakeTypeId(int32_t& classId) {
        if (classId == 0) classId = NewTypeId();
    }

private:
    uint32_t* Words() { return m_Words ? m_Words.get() : &m_Inline; }
    const uint32_t* Words() const { return m_Words ? m_Words.get() : &m_Inline; }
    int32_t StorageWords() const { return WordCount() > 1 ? WordCount() : 1; }
    // Clears the bits past the bit count in the last word.
    void TrimLastWord();
    int32_t TransferSize(int32_t byteCount) const;

    int32_t m_BitCount;
    uint32_t m_Inline = 0;
    std::unique_ptr<uint32_t[]> m_Words;  // only over 32 bits
};

template <class Stream>
int32_t CBitSet::Read(Stream& stream, int32_t byteCount) {
    uint8_t bytes[sizeof(uint32_t) * 64];
    int32_t n = TransferSize(byteCount);
    std::unique_ptr<uint8_t[]> big;
    uint8_t* buffer = bytes;
    if (n > static_cast<int32_t>(sizeof bytes)) buffer = (big = std::make_unique<uint8_t[]>(static_cast<size_t>(n))).get();
    stream.Read(buffer, static_cast<size_t>(n));
    int32_t error = stream.GetError();
    if (error != 0) {
        LogMsgError("msg_scn_stream_read_error_s", "bitset");
        return error;
    }
    SetBytes(buffer, n);
    return 0;
}

template <class Stream>
int32_t CBitSet::Write(Stream& stream, int32_t byteCount) const {
    uint8_t bytes[sizeof(uint32_t) * 64];
    int32_t n = TransferSize(byteCount);
    std::unique_ptr<uint8_t[]> big;
    uint8_t* buffer = bytes;
    if (n > static_cast<int32_t>(sizeof bytes)) buffer = (big = std::make_unique<uint8_t[]>(static_cast<size_t>(n))).get();
    GetBytes(buffer, n);
    stream.Write(buffer, static_cast<size_t>(n));
    int32_t error = stream.GetError();
    if (error != 0) LogMsgError("msg_scn_stream_write_error_s", "bitset");
    return error;
}
