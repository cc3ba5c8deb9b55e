/*
 * Compresses an input stream into a deflate-like stream in which every match also carries a
 * "source" code. Source 0 means a match back into the input; sources 1 to 4 mean a match into a
 * reference stream, measured forward or backward from one of two reference cursors. Run writes a
 * two-byte header and loads the start of the reference. It then runs a lazy-matching loop that
 * tallies literals and matches into a symbol buffer and flushes them as stored, fixed or dynamic
 * Huffman blocks. It ends with the Adler-32 of the input. Output collects in a fixed buffer that
 * is handed to the write callback when full. Any read or write failure sets m_Result, and the loop
 * stops. The reference window slides forward when recent matches cluster near its end.
 */
#include "app/delivery/DeltaCompressor.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include <zlib.h>

namespace {

constexpr uint32_t W = CDeltaCompressor::kWindowSize;
// Masks Hash3 to 15 bits, so the head tables have kHashMask + 1 entries.
constexpr uint32_t kHashMask = 0x7FFF;
constexpr uint32_t kRefChainLimit = 1024;
constexpr uint32_t kInputChainLimit = 512;
// A match whose distance value exceeds this replaces a closer one only when it is at least two
// bytes longer.
constexpr uint32_t kFarValue = 4096;
// Reference candidates this far or farther from their cursor are skipped.
constexpr uint32_t kNoValue = 32768;
// Slide statistics: at most kRingCapacity entries and kRingLengthLimit bytes of match length are
// kept, and the slide test runs on every kSlideEvery-th entry.
constexpr uint32_t kRingCapacity = 1000;
constexpr uint32_t kRingLengthLimit = 4000;
constexpr uint32_t kSlideMinLengths = 2000;
constexpr uint32_t kSlideMaxAverage = 22000;
constexpr uint32_t kSlideEvery = 10;

constexpr int kLiterals = 256;
constexpr int kEndBlock = 256;
constexpr int kLengthCodes = 29;
constexpr int kLitCodes = kLiterals + 1 + kLengthCodes;  // 286
constexpr int kDistCodes = 30;
constexpr int kSrcCodes = 20;
constexpr int kBlCodes = 19;
constexpr int kMaxBits = 15;
constexpr int kMaxSrcBits = 9;
constexpr int kMaxBlBits = 7;
// Room for every leaf of the largest tree plus its internal nodes: 2 * 286 + 1.
constexpr int kHeapSize = 2 * kLitCodes + 1;

// Repeat codes of the code-length alphabet, as in deflate: the previous length 3-6 times, or zero
// 3-10 or 11-138 times.
constexpr int kRep3To6 = 16;
constexpr int kRepZero3To10 = 17;
constexpr int kRepZero11To138 = 18;

// Extra-bit counts per length, distance and code-length code, as in deflate.
constexpr uint8_t kExtraLengthBits[kLengthCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint8_t kExtraDistBits[kDistCodes] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kExtraBlBits[kBlCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
// Order in which the code-length code lengths are sent; trailing zero entries in this order may be
// left off.
constexpr uint8_t kBlOrder[kBlCodes] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Fixed source codes, most significant bit first as sent.
constexpr uint8_t kFixedSrcLength[kSrcCodes] = {2, 2, 2, 4, 4, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
constexpr uint8_t kFixedSrcCode[kSrcCodes] = {1,  2,  3,  0,  1,  16, 17, 18, 19, 20,
                                              21, 22, 23, 24, 25, 26, 27, 28, 29, 30};

// SendBits emits the least significant bit first, so Huffman codes are stored reversed. Code 110
// of length 3 becomes 011.
uint32_t ReverseBits(uint32_t code, int length) {
    uint32_t r = 0;
    for (int i = 0; i < length; ++i) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return r;
}

// Length and distance code tables, built once.
struct CodeTables {
    uint8_t lengthCode[256];
    uint8_t distCode[512];
    uint16_t baseLength[kLengthCodes];
    uint16_t baseDist[kDistCodes];
    uint16_t staticLitCode[kLitCodes + 2];
    uint8_t staticLitLength[kLitCodes + 2];
    uint16_t staticDistCode[kDistCodes];
    uint16_t staticSrcCode[kSrcCodes];

    CodeTables() {
        int length = 0;
        // lengthCode maps a match length minus 3 (0-255) to its code, and baseLength gives each
        // code's first value. Index 10 lands in code 9, whose base is 10 and which has one extra
        // bit.
        for (int code = 0; code < kLengthCodes - 1; ++code) {
            baseLength[code] = static_cast<uint16_t>(length);
            for (int n = 0; n < (1 << kExtraLengthBits[code]); ++n)
                lengthCode[length++] = static_cast<uint8_t>(code);
        }
        // Length 258 has its own code; it takes the last slot of code 27's range.
        baseLength[kLengthCodes - 1] = 0;
        lengthCode[255] = kLengthCodes - 1;

        // Distances below 256 index distCode directly. Larger ones are indexed by distance >> 7
        // after the first 256 entries. A distance of 1000 gives 1000 >> 7 = 7, which is code 19
        // with base 768, leaving 232 for its 8 extra bits.
        int dist = 0;
        for (int code = 0; code < 16; ++code) {
            baseDist[code] = static_cast<uint16_t>(dist);
            for (int n = 0; n < (1 << kExtraDistBits[code]); ++n) distCode[dist++] = static_cast<uint8_t>(code);
        }
        dist >>= 7;
        for (int code = 16; code < kDistCodes; ++code) {
            baseDist[code] = static_cast<uint16_t>(dist << 7);
            for (int n = 0; n < (1 << (kExtraDistBits[code] - 7)); ++n)
                distCode[256 + dist++] = static_cast<uint8_t>(code);
        }

        uint16_t blCount[kMaxBits + 1] = {};
        for (int n = 0; n < kLitCodes + 2; ++n) {
            // Fixed literal/length code lengths, as in deflate, for all 288 symbols including the
            // two that are never used.
            staticLitLength[n] = n <= 143 ? 8 : n <= 255 ? 9 : n <= 279 ? 7 : 8;
            blCount[staticLitLength[n]]++;
        }
        uint16_t next[kMaxBits + 1] = {};
        uint16_t code = 0;
        // Canonical code assignment: the first code of each length follows from the counts of the
        // shorter lengths.
        for (int bits = 1; bits <= kMaxBits; ++bits) {
            code = static_cast<uint16_t>((code + blCount[bits - 1]) << 1);
            next[bits] = code;
        }
        for (int n = 0; n < kLitCodes + 2; ++n)
            staticLitCode[n] = static_cast<uint16_t>(ReverseBits(next[staticLitLength[n]]++, staticLitLength[n]));
        // Fixed distance codes are all five bits long.
        for (int n = 0; n < kDistCodes; ++n) staticDistCode[n] = static_cast<uint16_t>(ReverseBits(n, 5));
        for (int n = 0; n < kSrcCodes; ++n)
            staticSrcCode[n] = static_cast<uint16_t>(ReverseBits(kFixedSrcCode[n], kFixedSrcLength[n]));
    }

    uint32_t DistCode(uint32_t dist) const { return dist < 256 ? distCode[dist] : distCode[256 + (dist >> 7)]; }
};

const CodeTables& Tables() {
    // Built on first use. Initializing a function-local static is thread-safe in C++11 and later.
    static const CodeTables tables;
    return tables;
}

uint32_t Hash3(const uint8_t* p) {
    // A 15-bit hash of three bytes; p must have three readable bytes.
    return ((static_cast<uint32_t>(p[0]) << 10) ^ (static_cast<uint32_t>(p[1]) << 5) ^ p[2]) & kHashMask;
}

// Compares eight bytes at a time. On a little-endian machine the trailing zero count of the XOR,
// divided by 8, is the index of the first differing byte: a difference at byte 2 gives a count of
// 16 to 23, so the result is n + 2. Other machines finish byte by byte. Both pointers must have
// limit readable bytes.
uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
    uint32_t n = 0;
    while (n + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) {
            uint64_t d = x ^ y;
            // Little-endian load: the first differing byte is the lowest set byte.
            if constexpr (std::endian::native == std::endian::little)
                return n + static_cast<uint32_t>(__builtin_ctzll(d) >> 3);
            break;
        }
        n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

}  // namespace

// Leaves occupy indices below elems and internal nodes are numbered from elems upward. After
// BuildTree, heap[heapMax..] lists the nodes root first, in the order GenBitLengths walks them.
struct CDeltaCompressor::Tree {
    int elems = 0;
    int maxLength = 0;
    const uint8_t* extra = nullptr;
    int extraBase = 0;
    const uint8_t* staticLength = nullptr;  // fixed code lengths, for the cost of a fixed block
    int maxCode = 0;
    uint32_t freq[kHeapSize] = {};
    uint16_t len[kHeapSize] = {};
    uint16_t code[kHeapSize] = {};
    uint16_t dad[kHeapSize] = {};
    uint8_t depth[kHeapSize] = {};
    // Heap of the last build, kept for GenBitLengths.
    int heap[kHeapSize] = {};
    int heapLen = 0;
    int heapMax = 0;
};

int32_t CompressWithReference(DeltaReadFn refRead, void* refContext, uint32_t refSize, DeltaReadFn inRead,
                              void* inContext, uint32_t inSize, DeltaWriteFn outWrite, void* outContext) {
    // A callback may be null only when its stream is empty, so a missing reference needs no
    // reader; the writer is always required.
    if (!outWrite || (refSize > 0 && !refRead) || (inSize > 0 && !inRead)) return kDeltaStreamError;
    std::unique_ptr<CDeltaCompressor> compressor(new (std::nothrow) CDeltaCompressor(
        refRead, refContext, refSize, inRead, inContext, inSize, outWrite, outContext));
    if (!compressor) return kDeltaNoMemory;
    // The compressor and all its buffers are freed when Run returns.
    return compressor->Run();
}

CDeltaCompressor::CDeltaCompressor(DeltaReadFn refRead, void* refContext, uint32_t refSize, DeltaReadFn inRead,
                                   void* inContext, uint32_t inSize, DeltaWriteFn outWrite, void* outContext)
    : m_RefRead(refRead),
      m_RefContext(refContext),
      m_RefRemaining(refSize),
      m_InRead(inRead),
      m_InContext(inContext),
      m_InRemaining(inSize),
      m_OutWrite(outWrite),
      m_OutContext(outContext) {}

CDeltaCompressor::~CDeltaCompressor() = default;

bool CDeltaCompressor::Allocate() {
    // Allocation uses nothrow, so a failure shows up as null and Run reports kDeltaNoMemory
    // instead of throwing.
    m_Window.reset(new (std::nothrow) uint8_t[2 * W]);
    m_Head.reset(new (std::nothrow) uint16_t[kHashMask + 1]);
    m_Prev.reset(new (std::nothrow) uint16_t[W]);
    m_RefWindow.reset(new (std::nothrow) uint8_t[2 * W]);
    m_RefHead.reset(new (std::nothrow) uint16_t[kHashMask + 1]);
    // The reference chain is indexed by window position directly, up to 2 * W, while the input
    // chain wraps positions with & (W - 1); that is why the two sizes differ.
    m_RefPrev.reset(new (std::nothrow) uint16_t[2 * W]);
    m_Symbols.reset(new (std::nothrow) Symbol[kSymbolBufferSize]);
    m_Out.reset(new (std::nothrow) uint8_t[kOutputBufferSize]);
    m_LitTree.reset(new (std::nothrow) Tree);
    m_DistTree.reset(new (std::nothrow) Tree);
    m_SrcTree.reset(new (std::nothrow) Tree);
    m_BlTree.reset(new (std::nothrow) Tree);
    if (!m_Window || !m_Head || !m_Prev || !m_RefWindow || !m_RefHead || !m_RefPrev || !m_Symbols || !m_Out ||
        !m_LitTree || !m_DistTree || !m_SrcTree || !m_BlTree)
        return false;
    // The windows are zeroed so that hashing or comparing past the filled part reads zeros and not
    // leftover memory.
    std::memset(m_Window.get(), 0, 2 * W);
    std::memset(m_Head.get(), 0, (kHashMask + 1) * sizeof(uint16_t));
    std::memset(m_Prev.get(), 0, W * sizeof(uint16_t));
    std::memset(m_RefWindow.get(), 0, 2 * W);
    std::memset(m_RefHead.get(), 0, (kHashMask + 1) * sizeof(uint16_t));
    std::memset(m_RefPrev.get(), 0, 2 * W * sizeof(uint16_t));

    const CodeTables& t = Tables();
    m_LitTree->elems = kLitCodes;
    m_LitTree->maxLength = kMaxBits;
    m_LitTree->extra = kExtraLengthBits;
    // Length codes follow the 256 literals and the end-of-block code, so literal/length symbol n
    // takes extra[n - 257]. The source tree has no extra bits, and the code-length tree has no
    // fixed lengths.
    m_LitTree->extraBase = kLiterals + 1;
    m_LitTree->staticLength = t.staticLitLength;
    m_DistTree->elems = kDistCodes;
    m_DistTree->maxLength = kMaxBits;
    m_DistTree->extra = kExtraDistBits;
    m_DistTree->extraBase = 0;
    static const uint8_t kStaticDistLength[kDistCodes] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
                                                          5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    m_DistTree->staticLength = kStaticDistLength;
    m_SrcTree->elems = kSrcCodes;
    m_SrcTree->maxLength = kMaxSrcBits;
    m_SrcTree->extra = nullptr;
    m_SrcTree->staticLength = kFixedSrcLength;
    m_BlTree->elems = kBlCodes;
    m_BlTree->maxLength = kMaxBlBits;
    m_BlTree->extra = kExtraBlBits;
    m_BlTree->extraBase = 0;
    m_BlTree->staticLength = nullptr;
    // Both the live and the saved reference state get a ring, since FlushBlock copies one over the
    // other.
    for (auto* s : {&m_Ref.stats, &m_RefAtBlockEnd.stats}) s->ring.assign(kRingCapacity + 1, SlideEntry{0, 0});
    return true;
}

int32_t CDeltaCompressor::Run() {
    if (!Allocate()) {
        m_ErrorText = "insufficient memory";
        return kDeltaNoMemory;
    }
    // Stream header: method 5, 32 KiB window, level 6.
    const uint8_t cmf = static_cast<uint8_t>(((15 - 8) << 4) | 5);
    uint8_t flg = 2 << 6;
    flg = static_cast<uint8_t>(flg + (31 - (cmf * 256 + flg) % 31) % 31);
    PutByte(cmf);
    PutByte(flg);

    // The reference hash chains must exist before the first search. The snapshot lets a stored
    // first block restore the cursors.
    LoadReference();
    InitBlock();
    m_RefAtBlockEnd = m_Ref;

    Candidate previous, current;
    bool matchAvailable = false;
    for (;;) {
        if (m_Result != 0) return m_Result;
        if (m_Lookahead < kMinLookahead) {
            FillWindow();
            if (m_Lookahead == 0) break;
        }
        uint32_t hashHead = 0;
        uint32_t refHead = 0;
        // Fewer than kMinMatch bytes cannot be hashed, since Hash3 reads three bytes; the heads
        // stay 0, which means no candidate.
        if (m_Lookahead >= kMinMatch) {
            hashHead = InsertString(m_StrStart);
            refHead = m_RefHead[Hash3(m_Window.get() + m_StrStart)];
        }
        // Lazy matching: previous is the best match found at the prior position, and the reference
        // search starts from it, so a new reference match must beat it.
        previous = current;
        current = Candidate{};
        if (refHead != 0) FindReferenceMatch(refHead, previous, current);
        // Input matches are limited to W - 1 bytes back, because m_Prev keeps only W positions.
        if (hashHead != 0 && m_StrStart - hashHead <= W - 1) FindInputMatch(hashHead, current);

        // The previous match wins unless the current one is longer. Its first byte was at
        // m_StrStart - 1. For example, with a length of 5 found at 99 and m_StrStart at 100,
        // lookahead drops by 4, positions 101-103 are hashed, and m_StrStart ends at 104.
        if (previous.length >= kMinMatch && current.length <= previous.length) {
            // Positions after maxInsert lack three bytes of lookahead and are not hashed.
            const uint32_t maxInsert = m_StrStart + m_Lookahead - kMinMatch;
            bool flush = TallyMatch(previous);
            m_Lookahead -= previous.length - 1;
            uint32_t n = previous.length - 2;
            do {
                if (++m_StrStart <= maxInsert) InsertString(m_StrStart);
            } while (--n != 0);
            matchAvailable = false;
            current = Candidate{};
            ++m_StrStart;
            if (flush) FlushBlock(false);
        } else if (matchAvailable) {
            // The current position was better or found nothing, so the byte before it goes out as
            // a literal.
            if (TallyLiteral(m_Window[m_StrStart - 1])) FlushBlock(false);
            ++m_StrStart;
            --m_Lookahead;
        } else {
            // The first position of a run is held back one step so the next position can still
            // offer a longer match.
            matchAvailable = true;
            ++m_StrStart;
            --m_Lookahead;
        }
    }
    if (m_Result != 0) return m_Result;
    // A held-back byte at the end of the input has not been tallied yet.
    if (matchAvailable) TallyLiteral(m_Window[m_StrStart - 1]);
    FlushBlock(true);
    // Sent most significant byte first, after the final block was aligned to a byte.
    for (int shift = 24; shift >= 0; shift -= 8) PutByte(static_cast<uint8_t>(m_Adler >> shift));
    // A partly filled buffer is handed over only when no error occurred; after an error the stream
    // is abandoned.
    if (m_Result == 0 && m_OutCount > 0) HandOver();
    return m_Result;
}

// ---------------------------------------------------------------- windows

void CDeltaCompressor::LoadReference() {
    // Two bytes or fewer cannot hold a three-byte match, so nothing is read and the reference
    // tables stay empty.
    if (m_RefRemaining <= 2) return;  // too short to hold a match
    const uint32_t n = std::min<uint32_t>(m_RefRemaining, 2 * W);
    ReadFrom(m_RefRead, m_RefContext, m_RefWindow.get(), n);
    m_RefRemaining -= n;
    m_RefFill = n;
    InsertReferencePositions();
}

void CDeltaCompressor::InsertReferencePositions() {
    // Rebuilt from scratch: later positions overwrite the heads, so each chain runs from high
    // positions to low. Position 0 doubles as the end of a chain, so a candidate at reference byte
    // 0 is never tried.
    std::memset(m_RefHead.get(), 0, (kHashMask + 1) * sizeof(uint16_t));
    if (m_RefFill < kMinMatch) return;
    const uint8_t* ref = m_RefWindow.get();
    for (uint32_t p = 0; p + kMinMatch <= m_RefFill; ++p) {
        const uint32_t h = Hash3(ref + p);
        m_RefPrev[p] = m_RefHead[h];
        m_RefHead[h] = static_cast<uint16_t>(p);
    }
}

// When m_StrStart nears the end of the double window, the upper half moves down by W. Hash entries
// below W become 0, the end of their chain. The freed half is then refilled, and the loop reads
// until there is enough lookahead or the input runs out.
void CDeltaCompressor::FillWindow() {
    do {
        uint32_t more = 2 * W - m_Lookahead - m_StrStart;
        if (m_StrStart >= 2 * W - kMinLookahead) {
            std::memcpy(m_Window.get(), m_Window.get() + W, W);
            m_StrStart -= W;
            m_BlockStart -= W;
            for (uint32_t i = 0; i <= kHashMask; ++i) m_Head[i] = m_Head[i] >= W ? m_Head[i] - W : 0;
            for (uint32_t i = 0; i < W; ++i) m_Prev[i] = m_Prev[i] >= W ? m_Prev[i] - W : 0;
            more += W;
        }
        // The slide above still happens when no input is left; only the read is skipped.
        if (m_InRemaining == 0 || m_Result != 0) return;
        const uint32_t n = std::min(more, m_InRemaining);
        uint8_t* dst = m_Window.get() + m_StrStart + m_Lookahead;
        // The destination is zeroed first, so a short read leaves zeros and not old bytes, while
        // ReadFrom records the error.
        std::memset(dst, 0, n);
        ReadFrom(m_InRead, m_InContext, dst, n);
        m_Adler = static_cast<uint32_t>(adler32(m_Adler, dst, n));
        m_InRemaining -= n;
        m_TotalIn += n;
        m_Lookahead += n;
    } while (m_Lookahead < kMinLookahead && m_InRemaining != 0);
}

// A source that delivers less than asked has failed (a damaged scan whose
// trailer promises more XML than it holds): stop rather than compress zeros
// up to the size it gave.
void CDeltaCompressor::ReadFrom(DeltaReadFn read, void* context, uint8_t* buffer, uint32_t n) {
    const int32_t got = read(context, buffer, n);
    if (got != static_cast<int32_t>(n) && m_Result == 0) {
        m_Result = kDeltaStreamError;
        m_ErrorText = "stream error";
    }
}

// Returns the most recent earlier position with the same hash, which Run uses as the start of the
// input match search.
uint32_t CDeltaCompressor::InsertString(uint32_t pos) {
    const uint32_t h = Hash3(m_Window.get() + pos);
    const uint32_t head = m_Head[h];
    m_Prev[pos & (W - 1)] = static_cast<uint16_t>(head);
    m_Head[h] = static_cast<uint16_t>(pos);
    return head;
}

// ---------------------------------------------------------------- matching

bool CDeltaCompressor::FindReferenceMatch(uint32_t refHead, const Candidate& previous, Candidate& current) {
    const int32_t c0 = m_Ref.cursor[0];
    const int32_t c1 = m_Ref.cursor[1];
    const int loSlot = c0 < c1 ? 0 : 1;
    const int32_t lo = m_Ref.cursor[loSlot];
    const int32_t hi = m_Ref.cursor[loSlot ^ 1];
    const int64_t mid = lo < 0 ? 0 : (static_cast<int64_t>(lo) + hi) / 2;
    const int64_t limit = lo < 32769 ? 0 : static_cast<int64_t>(lo) - 32768;
    const int64_t skipAbove = static_cast<int64_t>(hi) + 32768;
    const uint32_t maxLen = std::min(kMaxMatch, m_Lookahead);
    const uint8_t* scan = m_Window.get() + m_StrStart;

    uint32_t bestLen = previous.length;
    uint32_t bestValue = previous.value;
    bool found = false;
    uint32_t steps = 0;
    for (uint32_t cand = refHead; static_cast<int64_t>(cand) > limit; cand = m_RefPrev[cand]) {
        // Candidates far above the high cursor are passed over without counting toward the step
        // limit.
        if (static_cast<int64_t>(cand) > skipAbove) continue;
        if (++steps > kRefChainLimit) break;
        const bool low = static_cast<int64_t>(cand) < mid;
        const int slot = low ? loSlot : loSlot ^ 1;
        const int64_t cursor = low ? lo : hi;
        const int64_t diff = static_cast<int64_t>(cand) - cursor;
        const uint64_t value = static_cast<uint64_t>(diff < 0 ? -diff : diff);
        if (value >= kNoValue) continue;
        const uint32_t v = static_cast<uint32_t>(value);
        // The comparison cannot run past the filled part of the reference.
        const uint32_t limitLen = std::min(maxLen, m_RefFill - cand);
        // Cheap rejects before the full comparison: a useful candidate matches
        // at least up to the best length.
        if (bestLen >= kMinMatch && bestLen <= limitLen &&
            m_RefWindow[cand + bestLen - 1] != scan[bestLen - 1])
            continue;
        const uint32_t len = MatchLength(m_RefWindow.get() + cand, scan, limitLen);
        if (len < kMinMatch) continue;
        if (!(v <= kFarValue || len >= bestLen + 2)) continue;
        if (!(len > bestLen || (len == bestLen && v < bestValue))) continue;
        bestLen = len;
        bestValue = v;
        found = true;
        current.length = len;
        current.value = v;
        current.start = static_cast<int32_t>(cand);
        current.source = static_cast<uint32_t>((diff < 0 ? 3 : 1) + slot);
        // A match of full length at the cursor's exact position cannot be improved.
        if (len >= maxLen && v == 0) break;  // nothing can beat it
    }
    return found;
}

// The search starts from the reference result in current, so an input match replaces it only by
// the same length and distance rules. Source 0 marks it as an input match.
void CDeltaCompressor::FindInputMatch(uint32_t head, Candidate& current) {
    const uint32_t maxLen = std::min(kMaxMatch, m_Lookahead);
    const uint8_t* window = m_Window.get();
    const uint8_t* scan = window + m_StrStart;
    const uint32_t limit = m_StrStart > W ? m_StrStart - W : 0;
    uint32_t bestLen = current.length;
    uint32_t bestValue = current.value;
    bool changed = false;
    uint32_t steps = 0;
    for (uint32_t cand = head; cand > limit && steps < kInputChainLimit; cand = m_Prev[cand & (W - 1)]) {
        ++steps;
        if (bestLen >= kMinMatch && bestLen <= maxLen && window[cand + bestLen - 1] != scan[bestLen - 1])
            continue;
        const uint32_t len = MatchLength(window + cand, scan, maxLen);
        if (len < kMinMatch) continue;
        const uint32_t v = m_StrStart - cand;
        if (!(v <= kFarValue || len >= bestLen + 2)) continue;
        if (!(len > bestLen || (len == bestLen && v < bestValue))) continue;
        bestLen = len;
        bestValue = v;
        changed = true;
        // Later chain entries lie farther back and could only tie with a worse value.
        if (len >= maxLen) break;  // later candidates lie farther back
    }
    if (changed) {
        current.length = bestLen;
        current.value = bestValue;
        current.source = 0;
        current.start = 0;
    }
}

// ---------------------------------------------------------------- symbols

bool CDeltaCompressor::TallyLiteral(uint8_t c) {
    m_Symbols[m_SymbolCount++] = Symbol{c, 0, 0};
    m_LitTree->freq[c]++;
    // Signals a flush one entry before the buffer is full.
    return m_SymbolCount == kSymbolBufferSize - 1;
}

// lc keeps the low 8 bits of the length minus 3, and longer lengths move into higher groups of
// five source codes. A length of 300 gives 297, so lc is 41 and src is 5 plus the source. The
// distance is stored plus one so that 0 can mean a literal, because a reference match right at its
// cursor has value 0.
bool CDeltaCompressor::TallyMatch(const Candidate& match) {
    const CodeTables& t = Tables();
    const uint32_t lc = (match.length - kMinMatch) & 0xFF;
    const uint32_t src = 5 * ((match.length - kMinMatch) >> 8) + match.source;
    m_Symbols[m_SymbolCount++] =
        Symbol{static_cast<uint8_t>(lc), static_cast<uint8_t>(src), static_cast<uint16_t>(match.value + 1)};
    m_LitTree->freq[t.lengthCode[lc] + kLiterals + 1]++;
    m_DistTree->freq[t.DistCode(match.value)]++;
    m_SrcTree->freq[src]++;
    // Only reference matches move the cursors and feed the slide statistics.
    if (match.source != 0) {
        ApplyCursorRule(match);
        if (m_RefRemaining > 0 && AddSlideEntry(match.start, match.length)) {
            // The match began one position before the current one.
            m_SlideOffsets.push_back(m_TotalIn - m_Lookahead - 1 + match.length);
        }
    }
    return m_SymbolCount == kSymbolBufferSize - 1;
}

// A match within 256 of its cursor moves that same cursor. A farther one moves the cursor named by
// next, and the cursors take turns. The cursor lands just past the match: start 1200 with length
// 50 gives 1250, so a following match there has value 0.
void CDeltaCompressor::ApplyCursorRule(const Candidate& match) {
    const uint32_t slot = (match.source == 1 || match.source == 3) ? 0 : 1;
    const uint32_t updated = match.value > 256 ? m_Ref.next : slot;
    m_Ref.next = updated ^ 1;
    m_Ref.cursor[updated] = match.start + static_cast<int32_t>(match.length);
}

void CDeltaCompressor::EmptyStats(SlideStats& stats) {
    // The ring contents stay in place; with head and count at zero, they are unused.
    stats.head = 0;
    stats.count = 0;
    stats.lengthSum = 0;
    stats.weightedSum = 0;
    stats.added = 0;
}

// Each entry's weight is its distance from the end of the reference times its length. Entries
// beyond the count and length limits drop out oldest first. Every tenth entry runs the test: the
// reference slides when more than 2000 bytes of matches average less than 22000 in weight and a
// cursor lies past W. True tells TallyMatch to record the offset.
bool CDeltaCompressor::AddSlideEntry(int32_t start, uint32_t length) {
    SlideStats& s = m_Ref.stats;
    const uint32_t ringSize = kRingCapacity + 1;
    // Unsigned 32-bit arithmetic on purpose: a match near the end of the
    // window gives a "negative" weight, which makes the average huge.
    const uint32_t weighted =
        (m_RefFill - static_cast<uint32_t>(start) - kMaxMatch) * length;
    s.ring[(s.head + s.count) % ringSize] = SlideEntry{length, weighted};
    s.count++;
    s.lengthSum += length;
    s.weightedSum += weighted;
    while (s.count > kRingCapacity || s.lengthSum > kRingLengthLimit) {
        const SlideEntry& old = s.ring[s.head];
        s.lengthSum -= old.length;
        s.weightedSum -= old.weighted;
        s.head = (s.head + 1) % ringSize;
        s.count--;
    }
    s.added++;
    if (s.added % kSlideEvery != 0) return false;
    if (s.lengthSum > kSlideMinLengths && s.weightedSum / s.lengthSum < kSlideMaxAverage &&
        (m_Ref.cursor[0] > static_cast<int32_t>(W) || m_Ref.cursor[1] > static_cast<int32_t>(W))) {
        SlideReference();
        EmptyStats(s);
        return true;
    }
    return false;
}

// Keeps the upper half of the reference and reads up to W new bytes behind it, zero-filled first.
// The cursors move down by W unless they already sit at -32768 or below. A stored block is ruled
// out for the current block, because its cursor restore cannot undo the slide.
void CDeltaCompressor::SlideReference() {
    std::memcpy(m_RefWindow.get(), m_RefWindow.get() + W, W);
    const uint32_t n = std::min(W, m_RefRemaining);
    std::memset(m_RefWindow.get() + W, 0, W);
    if (n > 0) ReadFrom(m_RefRead, m_RefContext, m_RefWindow.get() + W, n);
    m_RefRemaining -= n;
    m_RefFill = W + n;
    for (int32_t& c : m_Ref.cursor)
        if (c > -32768) c -= static_cast<int32_t>(W);
    InsertReferencePositions();
    m_StoredAllowed = false;
}

// ---------------------------------------------------------------- blocks

void CDeltaCompressor::InitBlock() {
    for (Tree* t : {m_LitTree.get(), m_DistTree.get(), m_SrcTree.get(), m_BlTree.get()})
        std::fill(std::begin(t->freq), std::end(t->freq), 0u);
    // Every block ends with the end-of-block code, so it is counted once in advance.
    m_LitTree->freq[kEndBlock] = 1;
    m_OptLen = 0;
    m_StaticLen = 0;
    m_SymbolCount = 0;
}

void CDeltaCompressor::FlushBlock(bool last) {
    // m_BlockStart turns negative when FillWindow has moved the window past the block's start; the
    // block's bytes are then gone, and a stored block is impossible.
    const bool haveData = m_BlockStart >= 0;
    const uint32_t storedLen = static_cast<uint32_t>(static_cast<int64_t>(m_StrStart) - m_BlockStart);

    BuildTree(*m_LitTree);
    BuildTree(*m_DistTree);
    BuildTree(*m_SrcTree);
    const int maxBlIndex = BuildBitLengthTree();
    // The 3 bits are the block header, and the 7 round up to whole bytes. A stored block needs 4
    // more bytes for its length and complement.
    uint64_t optBytes = (m_OptLen + 3 + 7) >> 3;
    const uint64_t staticBytes = (m_StaticLen + 3 + 7) >> 3;
    if (staticBytes <= optBytes) optBytes = staticBytes;

    if (m_StoredAllowed && haveData && storedLen + 4 <= optBytes) {
        // The tallied matches are not sent: undo what they did to the cursors.
        m_Ref = m_RefAtBlockEnd;
        SendStoredBlock(m_Window.get() + m_BlockStart, storedLen, last);
    } else if (staticBytes == optBytes) {
        SendBits(2 + (last ? 1 : 0), 3);
        Tree fixedLit, fixedDist, fixedSrc;
        const CodeTables& t = Tables();
        for (int n = 0; n < kLitCodes + 2 && n < kHeapSize; ++n) {
            fixedLit.code[n] = t.staticLitCode[n];
            fixedLit.len[n] = t.staticLitLength[n];
        }
        for (int n = 0; n < kDistCodes; ++n) {
            fixedDist.code[n] = t.staticDistCode[n];
            fixedDist.len[n] = 5;
        }
        for (int n = 0; n < kSrcCodes; ++n) {
            fixedSrc.code[n] = t.staticSrcCode[n];
            fixedSrc.len[n] = kFixedSrcLength[n];
        }
        CompressBlock(fixedLit, fixedDist, fixedSrc);
    } else {
        SendBits(4 + (last ? 1 : 0), 3);
        SendAllTrees(m_LitTree->maxCode + 1, m_DistTree->maxCode + 1, m_SrcTree->maxCode + 1, maxBlIndex + 1);
        CompressBlock(*m_LitTree, *m_DistTree, *m_SrcTree);
    }
    InitBlock();
    m_BlockStart = m_StrStart;
    // Only the final block is padded to a byte, so the Adler-32 that follows starts on a byte
    // boundary.
    if (last) AlignToByte();
    m_StoredAllowed = true;

    // Compression resumes after the output buffer was handed on: the slide
    // statistics start again. Counted on whole bytes so a decoder can follow.
    const uint64_t produced = 2 + m_TotalBits / 8;
    if (produced / kOutputBufferSize > m_HandOvers) {
        m_HandOvers = produced / kOutputBufferSize;
        EmptyStats(m_Ref.stats);
    }
    m_RefAtBlockEnd = m_Ref;
}

// Builds a Huffman tree from the block's frequencies. Ties go to the shallower node, which keeps
// trees short. Unused codes get length 0, and maxCode is the last used code.
void CDeltaCompressor::BuildTree(Tree& tree) {
    const int elems = tree.elems;
    int maxCode = -1;
    auto smaller = [&tree](int n, int m) {
        return tree.freq[n] < tree.freq[m] || (tree.freq[n] == tree.freq[m] && tree.depth[n] <= tree.depth[m]);
    };
    auto downHeap = [&tree, &smaller](int k) {
        const int v = tree.heap[k];
        int j = k << 1;
        while (j <= tree.heapLen) {
            if (j < tree.heapLen && smaller(tree.heap[j + 1], tree.heap[j])) ++j;
            if (smaller(v, tree.heap[j])) break;
            tree.heap[k] = tree.heap[j];
            k = j;
            j <<= 1;
        }
        tree.heap[k] = v;
    };

    tree.heapLen = 0;
    tree.heapMax = kHeapSize;
    for (int n = 0; n < elems; ++n) {
        if (tree.freq[n] != 0) {
            tree.heap[++tree.heapLen] = maxCode = n;
            tree.depth[n] = 0;
        } else {
            tree.len[n] = 0;
        }
    }
    // At least two codes, so that every tree sends at least one bit.
    while (tree.heapLen < 2) {
        // Invented codes get a frequency of 1. Subtracting here offsets the cost that
        // GenBitLengths will add for them.
        const int node = tree.heap[++tree.heapLen] = (maxCode < 2 ? ++maxCode : 0);
        tree.freq[node] = 1;
        tree.depth[node] = 0;
        m_OptLen--;
        if (tree.staticLength) m_StaticLen -= tree.staticLength[node];
    }
    tree.maxCode = maxCode;
    for (int n = tree.heapLen / 2; n >= 1; --n) downHeap(n);

    // The two least frequent nodes are merged into a new internal node, repeatedly. Both are
    // stored from heapMax downward, so the top of the array ends up holding every node in the
    // order it left the heap.
    int node = elems;
    do {
        const int n = tree.heap[1];
        tree.heap[1] = tree.heap[tree.heapLen--];
        downHeap(1);
        const int m = tree.heap[1];
        tree.heap[--tree.heapMax] = n;
        tree.heap[--tree.heapMax] = m;
        tree.freq[node] = tree.freq[n] + tree.freq[m];
        tree.depth[node] = static_cast<uint8_t>(std::max(tree.depth[n], tree.depth[m]) + 1);
        tree.dad[n] = tree.dad[m] = static_cast<uint16_t>(node);
        tree.heap[1] = node++;
        downHeap(1);
    } while (tree.heapLen >= 2);
    tree.heap[--tree.heapMax] = tree.heap[1];

    GenBitLengths(tree);
    uint16_t blCount[kMaxBits + 1] = {};
    for (int n = 0; n <= tree.maxCode; ++n) blCount[tree.len[n]]++;
    blCount[0] = 0;
    GenCodes(tree, blCount);
}

// Gives each node its parent's length plus one, walking from the root down. Lengths beyond
// maxLength are capped and counted as overflow. The dynamic and fixed costs of each leaf, extra
// bits included, accumulate in m_OptLen and m_StaticLen.
void CDeltaCompressor::GenBitLengths(Tree& tree) {
    uint16_t blCount[kMaxBits + 1] = {};
    int overflow = 0;
    tree.len[tree.heap[tree.heapMax]] = 0;  // root
    int h;
    for (h = tree.heapMax + 1; h < kHeapSize; ++h) {
        const int n = tree.heap[h];
        int bits = tree.len[tree.dad[n]] + 1;
        if (bits > tree.maxLength) {
            bits = tree.maxLength;
            ++overflow;
        }
        tree.len[n] = static_cast<uint16_t>(bits);
        if (n > tree.maxCode) continue;  // not a leaf
        blCount[bits]++;
        int xbits = 0;
        if (tree.extra && n >= tree.extraBase) xbits = tree.extra[n - tree.extraBase];
        const uint64_t f = tree.freq[n];
        m_OptLen += f * static_cast<uint64_t>(bits + xbits);
        if (tree.staticLength) m_StaticLen += f * static_cast<uint64_t>(tree.staticLength[n] + xbits);
    }
    if (overflow == 0) return;
    // Move leaves up from the deepest level until the lengths fit.
    do {
        int bits = tree.maxLength - 1;
        while (blCount[bits] == 0) --bits;
        blCount[bits]--;
        blCount[bits + 1] += 2;
        blCount[tree.maxLength]--;
        overflow -= 2;
    } while (overflow > 0);
    // The corrected counts are handed out again to the leaves in frequency order, and the cost
    // changes with them.
    for (int bits = tree.maxLength; bits != 0; --bits) {
        int n = blCount[bits];
        while (n != 0) {
            const int m = tree.heap[--h];
            if (m > tree.maxCode) continue;
            if (tree.len[m] != bits) {
                m_OptLen += (static_cast<int64_t>(bits) - tree.len[m]) * static_cast<int64_t>(tree.freq[m]);
                tree.len[m] = static_cast<uint16_t>(bits);
            }
            --n;
        }
    }
}

// Canonical codes from the length counts. Lengths {2, 1, 3, 3} give codes 10, 0, 110 and 111,
// stored reversed for LSB-first sending.
void CDeltaCompressor::GenCodes(Tree& tree, const uint16_t* blCount) {
    uint16_t next[kMaxBits + 1] = {};
    uint32_t code = 0;
    for (int bits = 1; bits <= kMaxBits; ++bits) {
        code = (code + blCount[bits - 1]) << 1;
        next[bits] = static_cast<uint16_t>(code);
    }
    for (int n = 0; n <= tree.maxCode; ++n) {
        const int len = tree.len[n];
        if (len == 0) continue;
        tree.code[n] = static_cast<uint16_t>(ReverseBits(next[len]++, len));
    }
}

namespace {

// How long a run of equal code lengths may grow before it is sent, and how
// long it must be to use a repeat code, given the length just sent and the
// next one (-1: none sent yet).
void SetRunLimits(int curLen, int nextLen, int& maxCount, int& minCount) {
    // A run followed by zero lengths may grow to 138. A run that repeats the previous length is
    // capped at 6 and needs 3 to use a repeat code. Otherwise the cap is 7 and the minimum 4,
    // because the first length is sent on its own.
    if (nextLen == 0) {
        maxCount = 138;
        minCount = 3;
    } else if (curLen == nextLen) {
        maxCount = 6;
        minCount = 3;
    } else {
        maxCount = 7;
        minCount = 4;
    }
}

}  // namespace

// Counts the code-length symbols that SendTree will send, using the same run rules, so the
// code-length tree fits the data sent exactly.
void CDeltaCompressor::ScanTree(const Tree& tree) {
    auto lenAt = [&tree](int n) { return n > tree.maxCode ? -1 : static_cast<int>(tree.len[n]); };
    int prevLen = -1;
    int nextLen = lenAt(0);
    int count = 0;
    int maxCount = 0, minCount = 0;
    SetRunLimits(-1, nextLen, maxCount, minCount);
    uint32_t* f = m_BlTree->freq;
    for (int n = 0; n <= tree.maxCode; ++n) {
        const int curLen = nextLen;
        nextLen = lenAt(n + 1);
        if (++count < maxCount && curLen == nextLen) continue;
        if (count < minCount) {
            f[curLen] += static_cast<uint32_t>(count);
        } else if (curLen != 0) {
            if (curLen != prevLen) f[curLen]++;
            f[kRep3To6]++;
        } else if (count <= 10) {
            f[kRepZero3To10]++;
        } else {
            f[kRepZero11To138]++;
        }
        count = 0;
        prevLen = curLen;
        SetRunLimits(curLen, nextLen, maxCount, minCount);
    }
}

void CDeltaCompressor::SendTree(const Tree& tree) {
    auto lenAt = [&tree](int n) { return n > tree.maxCode ? -1 : static_cast<int>(tree.len[n]); };
    const Tree& bl = *m_BlTree;
    auto sendCode = [this, &bl](int c) { SendBits(bl.code[c], bl.len[c]); };
    int prevLen = -1;
    int nextLen = lenAt(0);
    int count = 0;
    int maxCount = 0, minCount = 0;
    SetRunLimits(-1, nextLen, maxCount, minCount);
    for (int n = 0; n <= tree.maxCode; ++n) {
        const int curLen = nextLen;
        nextLen = lenAt(n + 1);
        // Lengths 5, 5, 5, 5, 5 followed by 0: the run ends at count 5. The first 5 is sent on its
        // own, then code 16 with count 4 - 3 = 1 in two bits.
        if (++count < maxCount && curLen == nextLen) continue;
        if (count < minCount) {
            do {
                sendCode(curLen);
            } while (--count != 0);
        } else if (curLen != 0) {
            if (curLen != prevLen) {
                sendCode(curLen);
                --count;
            }
            sendCode(kRep3To6);
            SendBits(static_cast<uint32_t>(count - 3), 2);
        } else if (count <= 10) {
            sendCode(kRepZero3To10);
            SendBits(static_cast<uint32_t>(count - 3), 3);
        } else {
            sendCode(kRepZero11To138);
            SendBits(static_cast<uint32_t>(count - 11), 7);
        }
        count = 0;
        prevLen = curLen;
        SetRunLimits(curLen, nextLen, maxCount, minCount);
    }
}

int CDeltaCompressor::BuildBitLengthTree() {
    ScanTree(*m_LitTree);
    ScanTree(*m_DistTree);
    ScanTree(*m_SrcTree);
    BuildTree(*m_BlTree);
    int maxBlIndex;
    // Trailing zero lengths in kBlOrder are dropped, but at least four entries are sent.
    for (maxBlIndex = kBlCodes - 1; maxBlIndex >= 3; --maxBlIndex)
        if (m_BlTree->len[kBlOrder[maxBlIndex]] != 0) break;
    // Code-length lengths plus HLIT, HDIST, HSRC and HCLEN.
    m_OptLen += 3 * (static_cast<uint64_t>(maxBlIndex) + 1) + 5 + 5 + 5 + 4;
    return maxBlIndex;
}

void CDeltaCompressor::SendAllTrees(int lcodes, int dcodes, int scodes, int blcodes) {
    // Each count is sent minus its minimum: 257 literal/length codes, one distance code, one
    // source code and four code-length codes.
    SendBits(static_cast<uint32_t>(lcodes - 257), 5);
    SendBits(static_cast<uint32_t>(dcodes - 1), 5);
    SendBits(static_cast<uint32_t>(scodes - 1), 5);
    SendBits(static_cast<uint32_t>(blcodes - 4), 4);
    for (int rank = 0; rank < blcodes; ++rank) SendBits(m_BlTree->len[kBlOrder[rank]], 3);
    SendTree(*m_LitTree);
    SendTree(*m_DistTree);
    SendTree(*m_SrcTree);
}

// A literal sends only its code. A match sends its length code and extra bits, its distance code
// and extra bits, and then its source code.
void CDeltaCompressor::CompressBlock(const Tree& lit, const Tree& dist, const Tree& src) {
    const CodeTables& t = Tables();
    for (uint32_t i = 0; i < m_SymbolCount; ++i) {
        const Symbol& s = m_Symbols[i];
        if (s.distPlusOne == 0) {
            SendBits(lit.code[s.litOrLength], lit.len[s.litOrLength]);
            continue;
        }
        uint32_t lc = s.litOrLength;
        uint32_t code = t.lengthCode[lc];
        SendBits(lit.code[code + kLiterals + 1], lit.len[code + kLiterals + 1]);
        if (kExtraLengthBits[code] != 0) SendBits(lc - t.baseLength[code], kExtraLengthBits[code]);
        const uint32_t d = s.distPlusOne - 1u;
        code = t.DistCode(d);
        SendBits(dist.code[code], dist.len[code]);
        if (kExtraDistBits[code] != 0) SendBits(d - t.baseDist[code], kExtraDistBits[code]);
        SendBits(src.code[s.source], src.len[s.source]);
    }
    SendBits(lit.code[kEndBlock], lit.len[kEndBlock]);
}

void CDeltaCompressor::SendStoredBlock(const uint8_t* data, uint32_t length, bool last) {
    // Block type 0 in three header bits, padding to a byte, the 16-bit length and its one's
    // complement, and then the raw bytes.
    SendBits(last ? 1 : 0, 3);
    AlignToByte();
    SendBits(length & 0xFFFF, 16);
    SendBits(~length & 0xFFFF, 16);
    for (uint32_t i = 0; i < length; ++i) SendBits(data[i], 8);
}

// ---------------------------------------------------------------- output

void CDeltaCompressor::SendBits(uint32_t value, uint32_t length) {
    // Bits are packed least significant first. The value must fit in length bits, since it is not
    // masked. m_TotalBits counts every bit for FlushBlock's output count.
    m_BitBuffer |= static_cast<uint64_t>(value) << m_BitCount;
    m_BitCount += length;
    m_TotalBits += length;
    while (m_BitCount >= 8) {
        PutByte(static_cast<uint8_t>(m_BitBuffer));
        m_BitBuffer >>= 8;
        m_BitCount -= 8;
    }
}

void CDeltaCompressor::AlignToByte() {
    // Pads with zero bits up to the next byte.
    if (m_BitCount > 0) SendBits(0, 8 - m_BitCount);
}

void CDeltaCompressor::PutByte(uint8_t b) {
    m_Out[m_OutCount++] = b;
    if (m_OutCount == kOutputBufferSize) HandOver();
}

void CDeltaCompressor::HandOver() {
    // After an error, buffered bytes are discarded instead of being written.
    if (m_Result != 0) {
        m_OutCount = 0;
        return;
    }
    const int32_t taken = m_OutWrite(m_OutContext, m_Out.get(), m_OutCount);
    // A callback that takes fewer bytes than offered ends the run with kDeltaOutputRefused, though
    // m_TotalOut still counts the whole buffer.
    if (taken != static_cast<int32_t>(m_OutCount)) m_Result = kDeltaOutputRefused;
    m_TotalOut += m_OutCount;
    m_OutCount = 0;
}
