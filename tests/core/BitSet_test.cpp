#include <gtest/gtest.h>

#include <vector>

#include "HwFixture.h"
#include "core/BitSet.h"
#include "core/CollectFlags.h"
#include "core/DriveTypes.h"
#include "core/HardwareTests.h"
#include "core/HwEnumList.h"
#include "core/Parameters.h"
#include "core/VMTypes.h"

namespace {

// A stream of bytes with the error behaviour of the stream family.
struct ByteStream {
    std::vector<uint8_t> bytes;
    size_t position = 0;
    int32_t error = 0;
    int32_t failWith = 0;
    int32_t Read(void* buffer, size_t n) {
        if (failWith || position + n > bytes.size()) error = failWith ? failWith : 5002;
        if (error) {
            std::fill_n(static_cast<uint8_t*>(buffer), n, 0);
            return error;
        }
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), n, static_cast<uint8_t*>(buffer));
        position += n;
        return 0;
    }
    int32_t Write(const void* buffer, size_t n) {
        if (failWith) return error = failWith;
        const auto* p = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + n);
        return 0;
    }
    int32_t GetError() const { return error; }
};

TEST(BitSetTest, SizesAndStreamForm) {
    struct Case {
        int32_t bits;
        std::vector<int32_t> set;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {3, {0, 2}, {0x05, 0, 0, 0}},
        {32, {31}, {0, 0, 0, 0x80}},
        {54, {0, 40, 53}, {0x01, 0, 0, 0, 0x00, 0x01, 0x20}},
        {36, {33, 35}, {0, 0, 0, 0, 0x0A}},
        {64, {63}, {0, 0, 0, 0, 0, 0, 0, 0x80}},
    };
    for (const Case& c : cases) {
        CBitSet set(c.bits);
        set.SetBits(c.set.data(), static_cast<int32_t>(c.set.size()));
        EXPECT_EQ(set.GetByteSize(), static_cast<int32_t>(c.bytes.size()));
        ByteStream out;
        EXPECT_EQ(set.Write(out), 0);
        EXPECT_EQ(out.bytes, c.bytes) << c.bits;
        CBitSet back(c.bits);
        ByteStream in{c.bytes};
        EXPECT_EQ(back.Read(in), 0);
        EXPECT_TRUE(back == set) << c.bits;
    }
    EXPECT_EQ(CBitSet(54).WordCount(), 2);
    EXPECT_EQ(CBitSet(3).WordCount(), 1);
}

TEST(BitSetTest, StreamErrorsAreReturned) {
    CBitSet set(54);
    ByteStream broken;
    broken.failWith = 5013;
    EXPECT_EQ(set.Write(broken), 5013);
    ByteStream shortData{{1, 2}};
    set.SetBit(3);
    EXPECT_EQ(set.Read(shortData), 5002);
    EXPECT_TRUE(set.IsSet(3));  // a failed read leaves the set as it was
}

TEST(BitSetTest, SetOperations) {
    CBitSet big(54), small(32);
    big.SetBit(0);
    big.SetBit(40);
    small.SetBit(0);
    big &= small;
    EXPECT_TRUE(big.IsSet(0));
    EXPECT_FALSE(big.IsSet(40));

    CBitSet a(36), b(36);
    a.SetBit(1);
    a.SetBit(35);
    b.SetBit(35);
    EXPECT_TRUE(b.IsSubsetOf(a));
    EXPECT_FALSE(a.IsSubsetOf(b));
    EXPECT_TRUE(a.IsSupersetOf(b));
    EXPECT_FALSE(a.IsSubsetOf(CBitSet(11)));
    a -= b;
    EXPECT_FALSE(a.IsSet(35));
    a |= b;
    EXPECT_TRUE(a.IsSet(35));
    CBitSet result(36);
    CBitSet::Intersection(result, a, b);
    EXPECT_TRUE(result == b);
    result.ClearAll();
    EXPECT_TRUE(result.IsEmpty());
    CBitSet copy(a);
    EXPECT_TRUE(copy == a);
    EXPECT_FALSE(CBitSet(35) == CBitSet(36));
}

// Sets of different sizes: nothing is read or written past the smaller one.
TEST(BitSetTest, MixedSizesStayInBounds) {
    CBitSet small(3), big(64);
    big.SetBit(1);
    big.SetBit(2);
    big.SetBit(40);
    small |= big;
    EXPECT_EQ(small.GetValue(), 0x6u);  // bits past the small set's count do not appear
    small.SetBit(0);
    big |= small;
    EXPECT_TRUE(big.IsSet(0));
    EXPECT_TRUE(big.IsSet(40));
    big -= small;
    EXPECT_TRUE(big.IsSet(40));
    big.Assign(small);
    EXPECT_FALSE(big.IsSet(40));
    EXPECT_TRUE(big.IsSet(0));
    small.Assign(big);
    EXPECT_EQ(small.GetValue(), 0x7u);
    big.SetBit(40);
    small &= big;
    EXPECT_EQ(small.GetValue(), 0x7u);
    EXPECT_TRUE(small.IsSubsetOf(big));
    small.SetBit(99);  // out of range: ignored
    EXPECT_FALSE(small.IsSet(99));
}

TEST(BitSetTest, RawBytes) {
    CBitSet set(54);
    const uint8_t in[] = {0xFF, 0, 0, 0, 0, 0, 0xFF};
    set.SetBytes(in, 7);
    EXPECT_TRUE(set.IsSet(53));
    EXPECT_FALSE(set.IsSet(54));
    uint8_t out[8] = {};
    EXPECT_EQ(set.GetBytes(out, 2), 2);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(set.GetBytes(out, 8), 7);
    EXPECT_EQ(out[6], 0x3F);  // bits past 53 are not part of the set
}

TEST(BitSetTest, TypeIdsPerClass) {
    CCollectFlags a, b;
    CDriveTypes c;
    EXPECT_NE(a.GetTypeId(), 0);
    EXPECT_EQ(a.GetTypeId(), b.GetTypeId());
    EXPECT_NE(a.GetTypeId(), c.GetTypeId());
    EXPECT_EQ(CBitSet(5).GetTypeId(), 0);
    EXPECT_EQ(a.GetBitCount(), 3);
    EXPECT_EQ(CHardwareTests().GetByteSize(), 7);
    EXPECT_EQ(CDriveTypes().GetBitCount(), 36);
    EXPECT_EQ(CDriveTypes::kBitNamesList, 0xC00013);
}

// Bit n of a set is value n of its list: that is where flags get their names.
TEST(BitSetTest, BitsNameThroughTheirList) {
    tmtest::HwModel m("13,C00015,0,\"enumVMTypes\",\"VM types\",0=\"None\"|1=\"VMware\"|2=\"Hyper-V\"\n");
    ASSERT_TRUE(m.loaded);
    CVMTypes types;
    types.SetBit(2);
    const CHwEnumList* list = m.defs.FindEnumList(CVMTypes::kBitNamesList);
    ASSERT_NE(list, nullptr);
    std::vector<std::string> names;
    for (int32_t n = 0; n < types.GetBitCount(); ++n) {
        CParameters p(CParameters::kEnum);
        if (types.IsSet(n) && list->ResolveValue(n, p)) names.push_back(p.GetText());
    }
    EXPECT_EQ(names, std::vector<std::string>{"Hyper-V"});
}

}  // namespace
