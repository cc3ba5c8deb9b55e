// Deflate with a second window over a reference: the new scan's XML is
// compressed against the previous scan's XML, and a match may copy from
// either. Reference matches are small offsets from one of two cursors that
// follow the reference as the input advances.
//
// Rules a decoder has to mirror (the encoder below implements exactly these):
//  - Start-up: a reference of more than 2 bytes has its first min(size, 65536)
//    bytes in the reference window (fill); cursors c0 = c1 = 0, slot r = 0.
//  - A match of length L (3..1026) is: length symbol for ((L-3) mod 256)+3,
//    distance symbol for V+1, source symbol S = 5*((L-3) div 256) + K.
//    K 0: input window, V = backward distance. K 1/2: at c0/c1 + V;
//    K 3/4: at c0/c1 - V.
//  - After a reference match at P: the slot updated is r when V > 256, else
//    the slot measured from; r becomes the other slot; that cursor = P + L.
//  - While unread reference remains, each reference match enters the slide
//    statistics as {L, (fill - P - 1026) * L}, all in unsigned 32-bit
//    arithmetic (a match near the window's end wraps to a huge weight);
//    every tenth entry since they were last emptied tests the slide
//    condition: weight sum / length sum < 22000, length sum > 2000 and a
//    cursor above 32768. Entry ring rule: the entry is added, then while the
//    ring holds more than 1000 entries or the length sum exceeds 4000 the
//    oldest entry is dropped.
//  - Slide: upper half becomes lower half, up to 32768 more reference bytes,
//    cursors above -32768 move down by 32768, statistics emptied.
//  - A stored block leaves cursors, r and statistics as the previous block
//    left them (the encoder restores its copies; a decoder does nothing).
//  - When a block ends and the whole bytes of the stream so far (the two
//    header bytes included, the block's partial last byte not) have reached a
//    further multiple of 32768, the output buffer was handed on during that
//    block: the slide statistics are emptied.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Fills n bytes of buffer and returns n; any other result stops the
// compressor with kDeltaStreamError.
using DeltaReadFn = int32_t (*)(void* context, uint8_t* buffer, uint32_t n);
// Takes n bytes; must return n.
using DeltaWriteFn = int32_t (*)(void* context, const uint8_t* buffer, uint32_t n);

// Result codes of the compressor.
enum EDeltaResult : int32_t {
    kDeltaOk = 0,
    kDeltaOutputRefused = -1,
    kDeltaStreamError = -2,
    kDeltaNoMemory = -4,
    kDeltaBufferError = -5,
};

// The one entry point: 0 when everything was compressed and handed over.
int32_t CompressWithReference(DeltaReadFn refRead, void* refContext, uint32_t refSize,
                              DeltaReadFn inRead, void* inContext, uint32_t inSize,
                              DeltaWriteFn outWrite, void* outContext);

class CDeltaCompressor {
public:
    static constexpr uint32_t kWindowSize = 32768;
    static constexpr uint32_t kMinMatch = 3;
    static constexpr uint32_t kMaxMatch = 1026;
    static constexpr uint32_t kMinLookahead = kMaxMatch + kMinMatch + 1;
    static constexpr uint32_t kOutputBufferSize = 32768;
    static constexpr uint32_t kSymbolBufferSize = 16384;

    CDeltaCompressor(DeltaReadFn refRead, void* refContext, uint32_t refSize, DeltaReadFn inRead,
                     void* inContext, uint32_t inSize, DeltaWriteFn outWrite, void* outContext);
    ~CDeltaCompressor();
    CDeltaCompressor(const CDeltaCompressor&) = delete;
    CDeltaCompressor& operator=(const CDeltaCompressor&) = delete;

    int32_t Run();
    const std::string& GetErrorText() const { return m_ErrorText; }

    // Totals for callers and tests.
    uint64_t GetTotalOut() const { return m_TotalOut; }
    // Offsets in the input at which the reference window slid (the end of
    // the match that set it off): a decoder must slide at the same points.
    const std::vector<uint64_t>& GetSlideOffsets() const { return m_SlideOffsets; }

private:
    struct Candidate {
        uint32_t length = kMinMatch - 1;
        uint32_t value = kWindowSize;  // V; 32768 = none
        uint32_t source = 0;           // K
        int32_t start = 0;             // reference window position
    };
    struct Symbol {
        uint8_t litOrLength;
        uint8_t source;
        uint16_t distPlusOne;  // V + 1, 0 for a literal
    };
    struct SlideEntry {
        uint32_t length;
        uint32_t weighted;
    };
    struct SlideStats {
        std::vector<SlideEntry> ring;  // circular, kRingCapacity + 1 slots
        uint32_t head = 0;
        uint32_t count = 0;
        uint32_t lengthSum = 0;
        uint32_t weightedSum = 0;
        uint32_t added = 0;  // entries since last emptied
    };
    struct ReferenceState {
        int32_t cursor[2] = {0, 0};
        uint32_t next = 0;  // r
        SlideStats stats;
    };
    struct Tree;

    bool Allocate();
    void LoadReference();
    void InsertReferencePositions();
    void ReadFrom(DeltaReadFn read, void* context, uint8_t* buffer, uint32_t n);
    void FillWindow();
    uint32_t InsertString(uint32_t pos);
    bool FindReferenceMatch(uint32_t refHead, const Candidate& previous, Candidate& current);
    void FindInputMatch(uint32_t head, Candidate& current);
    bool TallyLiteral(uint8_t c);
    bool TallyMatch(const Candidate& match);
    void ApplyCursorRule(const Candidate& match);
    bool AddSlideEntry(int32_t start, uint32_t length);
    void SlideReference();
    static void EmptyStats(SlideStats& stats);
    void FlushBlock(bool last);

    // Huffman trees and block output.
    void InitBlock();
    void BuildTree(Tree& tree);
    void GenBitLengths(Tree& tree);
    static void GenCodes(Tree& tree, const uint16_t* blCount);
    void ScanTree(const Tree& tree);
    void SendTree(const Tree& tree);
    int BuildBitLengthTree();
    void SendAllTrees(int lcodes, int dcodes, int scodes, int blcodes);
    void CompressBlock(const Tree& lit, const Tree& dist, const Tree& src);
    void SendStoredBlock(const uint8_t* data, uint32_t length, bool last);

    // Bit and byte output.
    void SendBits(uint32_t value, uint32_t length);
    void AlignToByte();
    void PutByte(uint8_t b);
    void HandOver();

    DeltaReadFn m_RefRead;
    void* m_RefContext;
    uint32_t m_RefRemaining;
    DeltaReadFn m_InRead;
    void* m_InContext;
    uint32_t m_InRemaining;
    DeltaWriteFn m_OutWrite;
    void* m_OutContext;

    std::string m_ErrorText;
    int32_t m_Result = 0;

    // Input window.
    std::unique_ptr<uint8_t[]> m_Window;
    std::unique_ptr<uint16_t[]> m_Head;
    std::unique_ptr<uint16_t[]> m_Prev;
    uint32_t m_StrStart = 0;
    uint32_t m_Lookahead = 0;
    int64_t m_BlockStart = 0;
    uint32_t m_Adler = 1;

    // Reference window.
    std::unique_ptr<uint8_t[]> m_RefWindow;
    std::unique_ptr<uint16_t[]> m_RefHead;
    std::unique_ptr<uint16_t[]> m_RefPrev;
    uint32_t m_RefFill = 0;
    std::vector<uint64_t> m_SlideOffsets;
    uint64_t m_TotalIn = 0;
    ReferenceState m_Ref;
    ReferenceState m_RefAtBlockEnd;
    bool m_StoredAllowed = true;

    // Block buffer.
    std::unique_ptr<Symbol[]> m_Symbols;
    uint32_t m_SymbolCount = 0;
    std::unique_ptr<Tree> m_LitTree;
    std::unique_ptr<Tree> m_DistTree;
    std::unique_ptr<Tree> m_SrcTree;
    std::unique_ptr<Tree> m_BlTree;
    uint64_t m_OptLen = 0;
    uint64_t m_StaticLen = 0;

    // Output.
    std::unique_ptr<uint8_t[]> m_Out;
    uint32_t m_OutCount = 0;
    uint64_t m_BitBuffer = 0;
    uint32_t m_BitCount = 0;
    uint64_t m_TotalBits = 0;  // bits of the compressed blocks
    uint64_t m_TotalOut = 0;
    uint64_t m_HandOvers = 0;
};
