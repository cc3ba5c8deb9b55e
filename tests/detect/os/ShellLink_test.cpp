// The shortcut reader on hand-built files: local and network targets, the
// string items, and files whose sizes and offsets point anywhere.
#include <gtest/gtest.h>

#include "detect/os/ShellLink.h"
#include "LnkBuilder.h"

namespace {

using namespace lnktest;

SShellLink Parse(const std::vector<uint8_t>& bytes, int32_t expected = 0) {
    SShellLink link;
    EXPECT_EQ(ParseShellLink(bytes.data(), bytes.size(), link), expected);
    return link;
}

std::vector<uint8_t> IdList() {
    std::vector<uint8_t> b;
    Append16(b, 6);
    Append16(b, 4);  // one item of 4 bytes
    Append16(b, 0xABCD);
    Append16(b, 0);  // terminator
    return b;
}

TEST(ShellLink, LocalTargetWithEveryStringItem) {
    std::vector<uint8_t> b = Header(kLinkHasTargetIdList | kLinkHasLinkInfo | kLinkHasName | kLinkHasRelativePath |
                                        kLinkHasWorkingDir | kLinkHasArguments,
                                    3);
    Append(b, IdList());
    Append(b, LocalLinkInfo("C:\\Program Files\\Tool\\tool.exe", "", "DATA"));
    AppendString(b, u"Runs the tool");
    AppendString(b, u"..\\..\\Program Files\\Tool\\tool.exe");
    AppendString(b, u"C:\\Work");
    AppendString(b, u"-v --log \"a b\"");
    const SShellLink link = Parse(b);
    EXPECT_EQ(link.showCommand, 3u);
    EXPECT_TRUE(link.volumeTypeKnown);
    EXPECT_EQ(link.volumeType, 1u);
    EXPECT_EQ(link.basePath, "C:\\Program Files\\Tool\\tool.exe");
    EXPECT_EQ(link.remainingPath, "");
    EXPECT_EQ(link.description, "Runs the tool");
    EXPECT_EQ(link.workingDirectory, "C:\\Work");
    EXPECT_EQ(link.arguments, "-v --log \"a b\"");
}

TEST(ShellLink, NetworkShareGivesNetNameAndSuffix) {
    std::vector<uint8_t> b = Header(kLinkHasLinkInfo | kLinkHasArguments, 7);
    Append(b, NetworkLinkInfo("\\\\server\\apps", "tools\\run.exe", "Z:"));
    AppendString(b, u"/quiet");
    const SShellLink link = Parse(b);
    EXPECT_EQ(link.volumeType, 2u);
    EXPECT_EQ(link.basePath, "\\\\server\\apps");
    EXPECT_EQ(link.remainingPath, "tools\\run.exe");
    EXPECT_EQ(link.arguments, "/quiet");
    EXPECT_EQ(link.showCommand, 7u);
}

TEST(ShellLink, NotALink) {
    std::vector<uint8_t> good = Header(0);
    std::vector<uint8_t> shortHeader(good.begin(), good.begin() + 75);
    std::vector<uint8_t> wrongSize = good;
    Put32(wrongSize, 0, 0x4C00);
    Parse(shortHeader, kShellLinkNotALink);
    Parse(wrongSize, kShellLinkNotALink);
    Parse({}, kShellLinkNotALink);
    // The header alone is a link without a target.
    const SShellLink bare = Parse(good);
    EXPECT_FALSE(bare.HasLinkInfo());
    EXPECT_FALSE(bare.volumeTypeKnown);
}

TEST(ShellLink, LinkInfoSizeZeroOrSmallIsStepped) {
    // Size 0: the string items follow the size field directly.
    std::vector<uint8_t> zero = Header(kLinkHasLinkInfo | kLinkHasName);
    Append32(zero, 0);
    AppendString(zero, u"after zero");
    EXPECT_EQ(Parse(zero).description, "after zero");
    EXPECT_FALSE(Parse(zero).volumeTypeKnown);
    // Below 25: the block is stepped over by its own size.
    std::vector<uint8_t> small = Header(kLinkHasLinkInfo | kLinkHasName);
    Append32(small, 12);
    Append32(small, 0xFFFFFFFF);
    Append32(small, 0xFFFFFFFF);
    AppendString(small, u"after small");
    EXPECT_EQ(Parse(small).description, "after small");
    EXPECT_FALSE(Parse(small).volumeTypeKnown);
}

// Offsets and sizes near 2^32 wrap in 32-bit arithmetic and would point
// back into the block; every read must stay inside the file.
TEST(ShellLink, HostileOffsetsStayInside) {
    struct SCase {
        const char* name;
        size_t field;  // offset inside the block
        uint32_t value;
    };
    const SCase cases[] = {
        {"block size beyond the file", 0, 0xFFFFFFF0},
        {"volume id offset at the top", 12, 0xFFFFFFFC},
        {"base path offset at the top", 16, 0xFFFFFFFF},
        {"suffix offset beyond the block", 24, 0x7FFFFFFF},
        {"volume id size wraps", 28, 0xFFFFFFF8},
    };
    for (const SCase& c : cases) {
        std::vector<uint8_t> b = Header(kLinkHasLinkInfo | kLinkHasName);
        std::vector<uint8_t> info = LocalLinkInfo("C:\\x.exe");
        Put32(info, c.field, c.value);
        Append(b, info);
        AppendString(b, u"name");
        SShellLink link;
        EXPECT_EQ(ParseShellLink(b.data(), b.size(), link), 0) << c.name;
        EXPECT_LE(link.basePath.size(), kShellLinkMaxPathText) << c.name;
    }
    // A net name offset past the network block's size: no net name, and the
    // network size counts as 0.
    std::vector<uint8_t> b = Header(kLinkHasLinkInfo);
    std::vector<uint8_t> info = NetworkLinkInfo("\\\\s\\x", "rest");
    Put32(info, 28 + 8, 0xFFFFFFF0);
    Append(b, info);
    const SShellLink link = Parse(b);
    EXPECT_EQ(link.basePath, "");
    EXPECT_EQ(link.remainingPath, "rest");
}

TEST(ShellLink, TextsAreCutAtThePathLimit) {
    const std::string longPath = "C:\\" + std::string(400, 'a');
    std::vector<uint8_t> b = Header(kLinkHasLinkInfo);
    Append(b, LocalLinkInfo(longPath, std::string(300, 'b')));
    const SShellLink link = Parse(b);
    EXPECT_EQ(link.basePath, longPath.substr(0, kShellLinkMaxPathText));
    EXPECT_EQ(link.remainingPath, std::string(kShellLinkMaxPathText, 'b'));
}

TEST(ShellLink, UnterminatedTextEndsWithTheBlock) {
    std::vector<uint8_t> b = Header(kLinkHasLinkInfo | kLinkHasName);
    std::vector<uint8_t> info = LocalLinkInfo("C:\\abc.exe");
    info.pop_back();  // the empty suffix's NUL
    info.pop_back();  // the base path's NUL
    Put32(info, 24, 0);
    Put32(info, 0, static_cast<uint32_t>(info.size()));
    Append(b, info);
    AppendString(b, u"d");
    const SShellLink link = Parse(b);
    EXPECT_EQ(link.basePath, "C:\\abc.exe");
    EXPECT_EQ(link.description, "d");
}

TEST(ShellLink, TruncatedStringItemsAreDropped) {
    std::vector<uint8_t> b = Header(kLinkHasName | kLinkHasWorkingDir);
    AppendString(b, u"whole");
    Append16(b, 40);  // promises 40 characters
    Append16(b, 'x');
    const SShellLink link = Parse(b);
    EXPECT_EQ(link.description, "whole");
    EXPECT_EQ(link.workingDirectory, "");
    // An ID list longer than the file leaves nothing to read after it.
    std::vector<uint8_t> c = Header(kLinkHasTargetIdList | kLinkHasName);
    Append16(c, 0xFFFF);
    AppendString(c, u"lost");
    EXPECT_EQ(Parse(c).description, "");
}

// Wine's shell counts the terminating NUL of each string item.
TEST(ShellLink, CountedNulEndsTheStringItem) {
    std::vector<uint8_t> b = Header(kLinkHasName | kLinkHasArguments);
    AppendString(b, std::u16string(u"desc") + u'\0');
    AppendString(b, std::u16string(u"-x") + u'\0');
    const SShellLink link = Parse(b);
    EXPECT_EQ(link.description, "desc");
    EXPECT_EQ(link.arguments, "-x");
}

TEST(ShellLink, TextBetweenVolumeIdAndNextStructureIsTheBasePath) {
    // Older writers put the path right after the volume id and point the
    // base path offset further on.
    std::vector<uint8_t> b = Header(kLinkHasLinkInfo);
    std::vector<uint8_t> info = LocalLinkInfo("");
    const uint32_t baseOffset = static_cast<uint32_t>(info.size());
    // Volume id ends at 28 + 16 + 1; the gap text sits there.
    info.resize(28 + 17);
    AppendText(info, "D:\\gap\\a.exe");
    const uint32_t next = static_cast<uint32_t>(info.size());
    AppendText(info, "");
    Put32(info, 16, next);
    Put32(info, 24, next);
    Put32(info, 0, static_cast<uint32_t>(info.size()));
    (void)baseOffset;
    Append(b, info);
    EXPECT_EQ(Parse(b).basePath, "D:\\gap\\a.exe");
}

}  // namespace
