// The video step's decisions: adapter type, memory text, colours, keys.
#include <gtest/gtest.h>

#include <string>

#include "detect/display/VideoAdapter.h"

namespace {

TEST(VideoAdapter, WordMatchAndType) {
    struct {
        const char* name;
        int32_t type;
    } cases[] = {
        {"Matrox XGA", kAdapterXGA},          {"xga adapter", kAdapterXGA},
        {"IBM XGA/2 Display", kAdapterVGAXGA}, {"ATI EGA Wonder", kAdapterEGA},
        {"Generic SVGA", kAdapterSVGA},       {"Standard VGA Graphics Adapter", kAdapterVGA},
        {"Wine Adapter", kAdapterVGA},        {"", kAdapterVGA},
        {"MEGABOARD", kAdapterVGA},  // the word inside another word does not count
    };
    // Each case streams its name, so a failure shows which input gave the wrong type.
    for (const auto& c : cases) EXPECT_EQ(AdapterTypeFromName(c.name), c.type) << c.name;
    // The first argument is the text searched and the second is the word. The match ignores case,
    // since "svga" inside the text finds "SVGA".
    EXPECT_FALSE(MatchAdapterWord("XG", "XGA"));
    EXPECT_TRUE(MatchAdapterWord("a svga b", "SVGA"));
}

TEST(VideoAdapter, MemorySizeText) {
    struct {
        uint32_t bytes;
        const char* text;
    } cases[] = {
        {0, ""},          {0x00080000, "512KB"}, {0x00100000, "1024KB"}, {0x08000000, "128MB"},
        {0x05100000, "81MB"}, {0x05080000, "80.5MB"}, {0xFFFFFFFFu, "4096.0MB"},
    };
    // Whole mebibytes print without a fraction, and other sizes print with one decimal. 0x05080000
    // bytes is 80.5 MiB. 0xFFFFFFFF is just under 4096 MiB and rounds to 4096.0MB. Exactly 1 MiB
    // still prints in KB, as 1024KB.
    for (const auto& c : cases) EXPECT_EQ(FormatMemorySize(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(AdapterDescription("Card", "Chip", "128MB"), "Card - Chip - 128MB");
    // A chip part that is empty or equal to the card name is dropped from the dash-joined text,
    // and so is an empty memory part.
    EXPECT_EQ(AdapterDescription("Card", "Card", ""), "Card");
    EXPECT_EQ(AdapterDescription("Card", "", "512KB"), "Card - 512KB");
}

TEST(VideoAdapter, ColoursAndDisplayKey) {
    // With -1 as the first argument, the count is 2 to the power of the depth: 2^32 for 32 bits.
    // An explicit count such as 256 is used as given, and a depth of 99 yields -1.
    EXPECT_EQ(DesktopColours(-1, 32), 4294967296LL);
    EXPECT_EQ(DesktopColours(256, 8), 256);
    EXPECT_EQ(DesktopColours(-1, 99), -1);
    // The prefix match ignores case, and the rest of the path is returned unchanged. Text without
    // the prefix comes back as it is.
    EXPECT_EQ(StripRegistryMachinePrefix("\\Registry\\Machine\\System\\X"), "System\\X");
    EXPECT_EQ(StripRegistryMachinePrefix("\\REGISTRY\\MACHINE\\A"), "A");
    EXPECT_EQ(StripRegistryMachinePrefix("System\\X"), "System\\X");
}

}  // namespace
