// Checks the stored record bytes with an independent decoder written from the
// record layout, not with the store's own reading code.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../HwFixture.h"
#include "core/HwBaseDefinition.h"
#include "core/HwIndex.h"
#include "support/TestSupport.h"

namespace {

// Turns each of the run's length bytes into two lowercase hex digits, in order. An empty run gives
// an empty string.
std::string Hex(const CHwRoot::SRun& run) {
    std::string s;
    char buf[3];
    for (int32_t i = 0; i < run.length; ++i) {
        snprintf(buf, sizeof buf, "%02x", run.data[i]);
        s += buf;
    }
    return s;
}

// Makes a two-level index with levels 1 and 2 set to a and b; levels are counted from 1 here.
CHwIndex Index2(int32_t a, int32_t b) {
    CHwIndex index(2);
    index.SetAt(1, a);
    index.SetAt(2, b);
    return index;
}

TEST(RecordDecoderTest, PythonDecoderReadsWhatTheStoreWrote) {
    if (!tmtest::HaveTool("python3")) GTEST_SKIP() << "python3 not available";
    tmtest::HwModel model(tmtest::kSmallDefinitions);
    ASSERT_TRUE(model.loaded);
    CHwRoot store(model.defs);
    // Several definitions growing in turn, so runs are moved around between adds.
    const int64_t ints[] = {0, 1, 2, 3, 4, 255, 256, 65535, 65536, 0xFFFFFFFFLL, 0x100000000LL, -1, -2,
                            INT64_MIN, INT64_MAX, 0x7F, 0x123456789ALL};
    std::string expected;
    char line[160];
    int32_t n = 0;
    // Each value goes to 0x1002 under a single index n * 37 and to 0x1004 under the index (n, n *
    // 4099). The adds alternate between the two definitions, so their runs grow in turn.
    for (int64_t v : ints) {
        CHwIndex cpu = CHwIndex::Single(n * 37);
        store.AddInt(0x1002, &cpu, v);
        snprintf(line, sizeof line, "1002 [%d] %lld\n", n * 37, static_cast<long long>(v));
        expected += line;
        CHwIndex core = Index2(n, n * 4099);
        store.AddInt(0x1004, &core, v ^ 0x55);
        ++n;
    }
    n = 0;
    for (int64_t v : ints) {
        // The 0x1004 lines are expected with v ^ 0x55; for example 0 becomes 85 and -1 becomes
        // -86.
        snprintf(line, sizeof line, "1004 [%d,%d] %lld\n", n, n * 4099, static_cast<long long>(v ^ 0x55));
        expected += line;
        ++n;
    }
    const char* texts[] = {"", "a", "hello, world", "x"};
    n = 0;
    for (const char* t : texts) {
        // No index is passed, and the expected lines number these strings 0 to 3 in the order they
        // are added.
        store.AddString(0x1001, nullptr, t);
        snprintf(line, sizeof line, "1001 [%d] \"%s\"\n", n++, t);
        expected += line;
    }
    std::string big(70000, 'q');
    CHwIndex bigIndex = CHwIndex::Single(70000);
    store.AddString(0x1001, &bigIndex, big);  // cut to 4000: two length bytes
    // Only the first 4000 characters of the 70000 are expected back.
    expected += "1001 [70000] \"" + std::string(4000, 'q') + "\"\n";
    store.AddFloat(0x1014, nullptr, 1.5);
    store.AddFloat(0x1014, nullptr, -0.1);
    expected += "1014 [] 1.5\n1014 [] -0.1\n";
    // The date is expected in seconds: 1234567890123 / 1000 gives 1234567890. The negative value
    // -5 is expected to print as none.
    store.AddDate(0x1013, nullptr, 1234567890123LL);
    store.AddDate(0x1013, nullptr, -5);
    expected += "1013 [] 1234567890\n1013 [] none\n";
    store.AddEnum(0x1012, nullptr, 2);
    expected += "1012 [] 2\n";

    std::string input;
    // The decoder gets one stdin line per definition: hex id, index depth, data type, then the
    // run's bytes in hex. Its output follows the order of these lines.
    for (int32_t id : {0x1001, 0x1002, 0x1004, 0x1012, 0x1013, 0x1014}) {
        CHwRoot::SRun run;
        ASSERT_TRUE(store.GetRun(id, &run));
        const CHwBaseDefinition* d = model.defs.FindDefinition(id);
        snprintf(line, sizeof line, "%X %d %d ", id, d->VGetIndexDepth(), d->VGetDataType());
        input += line + Hex(run) + "\n";
    }
    // 1001 came first in the input, so order the expectation the same way.
    auto section = [&](const char* prefix) {
        // Keeps the expected lines whose first five characters equal prefix, such as "1001 ".
        // Every expected line ends in a newline, so each find returns a real position.
        std::string out, rest = expected;
        for (size_t pos = 0; pos < rest.size();) {
            size_t end = rest.find('\n', pos);
            std::string l = rest.substr(pos, end - pos + 1);
            if (l.compare(0, 5, prefix) == 0) out += l;
            pos = end + 1;
        }
        return out;
    };
    std::string ordered;
    for (const char* p : {"1001 ", "1002 ", "1004 ", "1012 ", "1013 ", "1014 "}) ordered += section(p);

    tmtest::TempDir dir;
    tmtest::WriteFileText(dir.File("runs.txt"), input);
    std::string script = std::string(TM_SOURCE_DIR) + "/tests/core/native/decode_records.py";
    std::string output;
    // Both paths are single-quoted for the shell, and the decoder reads the runs file from stdin.
    int status = tmtest::RunCommand("python3 '" + script + "' < '" + dir.File("runs.txt") + "'", &output);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(output, ordered);
}

}  // namespace
