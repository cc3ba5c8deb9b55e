// Binary record encodings of the data store. A record is a header byte (value
// code, inline instance, index width), the instance index, then the payload.
#pragma once
#include <cstdint>
#include <memory>

class CHwIndex;
class CParameters;

class CEncoder {
public:
    virtual ~CEncoder() = default;

    // Bytes written, 0 when the record does not fit into capacity.
    virtual int32_t Encode(const CHwIndex* index, uint8_t* buffer, int32_t capacity, const CParameters& value) const;
    // Reads the header and an index of depth levels, then the payload. Null when
    // the record does not fit into the available bytes.
    virtual std::unique_ptr<CHwIndex> Decode(const uint8_t* record, int32_t available, int32_t depth,
                                             CParameters& p) const;
    // Size of the record, 0 when it does not fit into the available bytes.
    virtual int32_t RecordSize(const uint8_t* record, int32_t available, int32_t depth) const;
    // Decodes a payload of the given value code; false when it does not fit.
    virtual bool DecodeValue(const uint8_t* payload, int32_t available, int32_t code, CParameters& p) const = 0;

    // The encoder for a value type, null for types without one.
    static const CEncoder* ForType(int32_t type);
    // Whether two value types share one record format.
    static bool SameFormat(int32_t typeA, int32_t typeB);

    // Header and index: bytes they take (0 when they do not fit), and the index
    // read into out (which must already have depth levels).
    static int32_t HeaderAndIndexSize(const uint8_t* record, int32_t available, int32_t depth);
    static int32_t ReadIndex(const uint8_t* record, int32_t available, int32_t depth, CHwIndex& out);

protected:
    // Writes the payload; returns its size (0 when it does not fit) and its value code.
    virtual int32_t EncodeValue(const CParameters& value, uint8_t* out, int32_t capacity, int32_t* code) const = 0;
    // Size of a payload, -1 when it does not fit.
    virtual int32_t PayloadSize(const uint8_t* payload, int32_t available, int32_t code) const = 0;
};
