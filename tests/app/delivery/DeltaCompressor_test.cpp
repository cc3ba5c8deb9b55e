#include "app/delivery/DeltaCompressor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/delivery/DeltaDecoder.h"
#include "app/scanfile/ScanLikeXml.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Source {
    const Bytes* data;
    size_t pos = 0;
};

int32_t ReadSource(void* context, uint8_t* buffer, uint32_t n) {
    auto* s = static_cast<Source*>(context);
    const size_t take = std::min<size_t>(n, s->data->size() - s->pos);
    std::memcpy(buffer, s->data->data() + s->pos, take);
    s->pos += take;
    return static_cast<int32_t>(take);
}

struct Sink {
    Bytes data;
    std::vector<uint32_t> calls;
    int32_t shortBy = 0;  // take this many bytes fewer than handed over
};

int32_t WriteSink(void* context, const uint8_t* buffer, uint32_t n) {
    auto* s = static_cast<Sink*>(context);
    s->data.insert(s->data.end(), buffer, buffer + n);
    s->calls.push_back(n);
    return static_cast<int32_t>(n) - s->shortBy;
}

// Through the entry point, or (slides given) through the class, which
// also tells where its reference window slid.
Bytes Compress(const Bytes& reference, const Bytes& input, Sink* sinkOut = nullptr, int32_t* result = nullptr,
               std::vector<uint64_t>* slides = nullptr) {
    Source ref{&reference}, in{&input};
    Sink local;
    Sink& sink = sinkOut ? *sinkOut : local;
    const auto refSize = static_cast<uint32_t>(reference.size());
    const auto inSize = static_cast<uint32_t>(input.size());
    int32_t rc;
    if (slides) {
        CDeltaCompressor compressor(ReadSource, &ref, refSize, ReadSource, &in, inSize, WriteSink, &sink);
        rc = compressor.Run();
        *slides = compressor.GetSlideOffsets();
    } else {
        rc = CompressWithReference(ReadSource, &ref, refSize, ReadSource, &in, inSize, WriteSink, &sink);
    }
    if (result) *result = rc;
    else EXPECT_EQ(rc, 0);
    EXPECT_EQ(in.pos, input.size()) << "the whole input is read";
    return sink.data;
}

Bytes FromText(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes RandomBytes(uint64_t seed, size_t n, uint8_t mask = 0xFF, uint8_t set = 0) {
    scanxml::Random rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(((rng.Next() >> 24) & mask) | set);
    return b;
}

// Reference and noise from disjoint byte ranges, so that no match reaches
// into the noise by chance.
Bytes ReferenceBytes(uint64_t seed, size_t n) { return RandomBytes(seed, n, 0x7F, 0); }
Bytes NoiseBytes(uint64_t seed, size_t n) { return RandomBytes(seed, n, 0x7F, 0x80); }

std::vector<int> ReferenceSources(const deltadec::Result& r) {
    std::vector<int> v;
    for (int s : r.sourceSymbols)
        if (s % 5 != 0) v.push_back(s);
    return v;
}

// Reference-match spans of a 300-byte copy etc. are easiest to read from
// the decoder's view.
deltadec::Result RoundTrip(const Bytes& reference, const Bytes& input, Bytes* deltaOut = nullptr) {
    std::vector<uint64_t> slides;
    const Bytes delta = Compress(reference, input, nullptr, nullptr, &slides);
    Bytes out;
    deltadec::Result r = deltadec::Decode(reference, delta, out);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(out == input) << "decoded " << out.size() << " bytes, expected " << input.size();
    // Sliding at another point mostly still decodes (the bytes are the
    // same), so the points themselves are compared.
    EXPECT_EQ(r.slideOffsets, slides);
    if (deltaOut) *deltaOut = delta;
    return r;
}

struct PairCase {
    const char* name;
    Bytes reference;
    Bytes input;
};

std::vector<PairCase> Pairs() {
    std::vector<PairCase> cases;
    const Bytes smallXml = FromText(scanxml::Generate(1, 20000).Text());
    const Bytes bigXml = FromText(scanxml::Generate(2, 400000).Text());
    cases.push_back({"both empty", {}, {}});
    cases.push_back({"empty input", smallXml, {}});
    cases.push_back({"empty reference", {}, smallXml});
    cases.push_back({"one-byte reference", {'<'}, smallXml});
    cases.push_back({"two-byte reference", {'<', 'f'}, smallXml});
    cases.push_back({"three-byte reference", {'<', 'f', 'i'}, smallXml});
    cases.push_back({"tiny input", smallXml, {'x', 'y'}});
    cases.push_back({"identical small", smallXml, smallXml});
    cases.push_back({"identical big", bigXml, bigXml});
    cases.push_back({"similar 1%", bigXml, FromText(scanxml::Edit(scanxml::Generate(2, 400000), 7, 1.0).Text())});
    cases.push_back({"similar 10%", bigXml, FromText(scanxml::Edit(scanxml::Generate(2, 400000), 8, 10.0).Text())});
    cases.push_back({"dissimilar xml", smallXml, FromText(scanxml::Generate(3, 300000).Text())});
    cases.push_back({"random input", smallXml, RandomBytes(4, 150000)});
    cases.push_back({"random both", RandomBytes(5, 100000), RandomBytes(6, 100000)});
    cases.push_back({"repeated byte", Bytes(70000, 'a'), Bytes(200000, 'a')});
    return cases;
}

TEST(DeltaCompressor, RoundTripsManyPairs) {
    for (const auto& c : Pairs()) {
        SCOPED_TRACE(c.name);
        RoundTrip(c.reference, c.input);
    }
}

TEST(DeltaCompressor, StreamFraming) {
    const Bytes delta = Compress({}, {});
    // Header 0x75 0x95, one fixed block holding only the end code, Adler-32 of nothing.
    const Bytes expected = {0x75, 0x95, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(delta, expected);
}

TEST(DeltaCompressor, IdenticalFilesAreCursorMatches) {
    const Bytes xml = FromText(scanxml::Generate(9, 30000).Text());
    Bytes delta;
    const auto r = RoundTrip(xml, xml, &delta);
    ASSERT_FALSE(r.sourceSymbols.empty());
    EXPECT_EQ(r.inputMatches, 0u);
    // Every full-length match is source 16: length group 3, at or after c0.
    for (size_t i = 0; i + 1 < r.sourceSymbols.size(); ++i) EXPECT_EQ(r.sourceSymbols[i], 16) << i;
    EXPECT_EQ(r.sourceSymbols.back() % 5, 1);
    EXPECT_LT(delta.size(), 200u);
}

TEST(DeltaCompressor, EmptyReferenceGivesInputMatchesOnly) {
    const auto r = RoundTrip({}, FromText(scanxml::Generate(10, 50000).Text()));
    ASSERT_FALSE(r.sourceSymbols.empty());
    for (int s : r.sourceSymbols) EXPECT_EQ(s % 5, 0);
    EXPECT_EQ(r.referenceMatches, 0u);
}

TEST(DeltaCompressor, LongMatchCarriesLengthGroupInSource) {
    const Bytes reference = ReferenceBytes(11, 4096);
    Bytes input = NoiseBytes(12, 100);
    input.insert(input.end(), reference.begin() + 1000, reference.begin() + 1300);
    const Bytes tail = NoiseBytes(13, 100);
    input.insert(input.end(), tail.begin(), tail.end());
    const auto r = RoundTrip(reference, input);
    ASSERT_EQ(r.referenceMatches, 1u);
    // 300 bytes: group 1, at or after c0 (K 1).
    EXPECT_EQ(ReferenceSources(r), std::vector<int>{6});
}

TEST(DeltaCompressor, FarMatchMovesTheReplacedCursor) {
    const Bytes reference = ReferenceBytes(14, 8192);
    Bytes input;
    auto noise = [&](uint64_t seed) {
        const Bytes n = NoiseBytes(seed, 50);
        input.insert(input.end(), n.begin(), n.end());
    };
    noise(15);
    input.insert(input.end(), reference.begin() + 1000, reference.begin() + 1100);  // V 1000 from c0
    noise(16);
    input.insert(input.end(), reference.begin() + 3000, reference.begin() + 3100);  // V 1900 from c0
    noise(17);
    input.insert(input.end(), reference.begin() + 3150, reference.begin() + 3250);  // V 50 from c1
    noise(18);
    const auto r = RoundTrip(reference, input);
    ASSERT_EQ(r.cursorTrace.size(), 3u);
    // First: V > 256 moves slot r (0). Second: V > 256 moves slot r (now 1),
    // though measured from c0. Third: V <= 256 moves the slot measured from.
    EXPECT_EQ(r.cursorTrace[0], std::make_pair(int64_t{1100}, int64_t{0}));
    EXPECT_EQ(r.cursorTrace[1], std::make_pair(int64_t{1100}, int64_t{3100}));
    EXPECT_EQ(r.cursorTrace[2], std::make_pair(int64_t{1100}, int64_t{3250}));
    EXPECT_EQ(ReferenceSources(r), (std::vector<int>{1, 1, 2}));
}

TEST(DeltaCompressor, LargeReferenceSlides) {
    // A long reference read front to back: the window has to slide to follow.
    const scanxml::Document doc = scanxml::Generate(20, 1500000);
    const Bytes reference = FromText(doc.Text());
    const Bytes input = FromText(scanxml::Edit(doc, 21, 10.0).Text());
    Bytes delta;
    const auto r = RoundTrip(reference, input, &delta);
    EXPECT_GT(r.slideOffsets.size(), 15u);
    EXPECT_LT(delta.size(), input.size() / 20);
}

TEST(DeltaCompressor, HandOversBetweenSlides) {
    // Incompressible insertions make the delta outgrow the output buffer
    // many times while the reference window keeps sliding: the statistics
    // are emptied at hand-overs as well as at slides.
    const Bytes reference = FromText(scanxml::Generate(22, 1200000).Text());
    Bytes input;
    scanxml::Random rng(23);
    for (size_t at = 0; at < reference.size();) {
        const size_t take = std::min<size_t>(reference.size() - at, 8000 + rng.Below(8000));
        input.insert(input.end(), reference.begin() + static_cast<std::ptrdiff_t>(at),
                     reference.begin() + static_cast<std::ptrdiff_t>(at + take));
        at += take + rng.Below(300);
        const Bytes noise = NoiseBytes(rng.Next(), 1500 + rng.Below(1000));
        input.insert(input.end(), noise.begin(), noise.end());
    }
    Bytes delta;
    const auto r = RoundTrip(reference, input, &delta);
    EXPECT_GT(r.slideOffsets.size(), 10u);
    EXPECT_GT(delta.size(), 4u * 32768u);
}

TEST(DeltaCompressor, StoredBlocksAfterReferenceMatches) {
    // Noise with short copies of the reference: the blocks go out stored, so
    // the copies' cursor moves must be undone; the long copy that follows is
    // measured from the undone cursors.
    const Bytes reference = RandomBytes(30, 60000);
    Bytes input;
    scanxml::Random rng(31);
    while (input.size() < 120000) {
        const Bytes n = RandomBytes(rng.Next(), 200 + rng.Below(200));
        input.insert(input.end(), n.begin(), n.end());
        const uint32_t at = 1 + rng.Below(50000);
        input.insert(input.end(), reference.begin() + at, reference.begin() + at + 4);
    }
    input.insert(input.end(), reference.begin() + 100, reference.begin() + 20000);
    const auto r = RoundTrip(reference, input);
    EXPECT_GT(r.storedBlocks, 0u);
    EXPECT_GT(r.referenceMatches, 0u);
}

TEST(DeltaCompressor, OutputHandedOnInFullBuffers) {
    const Bytes input = RandomBytes(40, 100000);
    Sink sink;
    Compress({}, input, &sink);
    ASSERT_GE(sink.calls.size(), 4u);
    for (size_t i = 0; i + 1 < sink.calls.size(); ++i) EXPECT_EQ(sink.calls[i], 32768u);
    EXPECT_GT(sink.calls.back(), 0u);
}

TEST(DeltaCompressor, RefusedOutputIsAnError) {
    Sink sink;
    sink.shortBy = 1;
    int32_t rc = 0;
    Compress(FromText("<a/>"), RandomBytes(41, 50000), &sink, &rc);
    EXPECT_EQ(rc, kDeltaOutputRefused);
}

TEST(DeltaCompressor, SourceEndingEarlyIsAnError) {
    const Bytes data = FromText(scanxml::Generate(42, 100000).Text());
    for (bool shortReference : {false, true}) {
        Source ref{&data}, in{&data};
        Sink sink;
        const auto size = static_cast<uint32_t>(data.size());
        // The sizes promise far more than the sources hold.
        const int32_t rc = CompressWithReference(ReadSource, &ref, shortReference ? 0x40000000u : size, ReadSource,
                                                 &in, shortReference ? size : 0x40000000u, WriteSink, &sink);
        EXPECT_EQ(rc, kDeltaStreamError) << (shortReference ? "reference" : "input");
        EXPECT_LT(in.pos, 2 * data.size());
    }
}

TEST(DeltaDecoder, RejectsTruncatedAndDamagedDeltas) {
    const Bytes reference = FromText(scanxml::Generate(50, 30000).Text());
    const Bytes input = FromText(scanxml::Edit(scanxml::Generate(50, 30000), 51, 5.0).Text());
    const Bytes delta = Compress(reference, input);
    for (size_t cut : {size_t{0}, size_t{1}, size_t{2}, size_t{10}, delta.size() / 2, delta.size() - 1}) {
        Bytes part(delta.begin(), delta.begin() + static_cast<std::ptrdiff_t>(cut)), out;
        EXPECT_FALSE(deltadec::Decode(reference, part, out).ok) << "cut at " << cut;
    }
    Bytes damaged = delta, out;
    damaged[delta.size() / 2] ^= 0x10;
    EXPECT_FALSE(deltadec::Decode(reference, damaged, out).ok);
    // Another reference does not give the new file back.
    Bytes otherRef = reference;
    otherRef[500] ^= 1;
    EXPECT_FALSE(deltadec::Decode(otherRef, delta, out).ok && out == input);
}

}  // namespace
