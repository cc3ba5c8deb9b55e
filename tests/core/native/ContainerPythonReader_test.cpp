// The container written by CQSECompressedStream, read back by an independent
// python3 reader (tests/core/data/ccfs_read.py, struct + zlib).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/QSECompressedStream.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds n bytes in one of two ways. Random data comes from a generator seeded with n, so each
// size gets its own fixed stream. Text data repeats one markup line and flips the lowest bit of
// each byte in alternate 4096-byte stretches, which is bit 12 of the index. Text data therefore
// compresses well but does not repeat with one short period.
Bytes MakeData(size_t n, bool random) {
    Bytes out(n);
    std::mt19937 rng(static_cast<uint32_t>(n));
    const std::string line = "<file name=\"setup.exe\" size=\"123456\" modified=\"2011-04-12T10:22:31\"/>\r\n";
    for (size_t i = 0; i < n; ++i)
        out[i] = random ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(line[i % line.size()] ^ ((i >> 12) & 1));
    return out;
}

std::string Reader() { return std::string(TM_SOURCE_DIR) + "/tests/core/data/ccfs_read.py"; }

TEST(ContainerPythonReaderTest, IndependentReaderGetsTheSameBytes) {
    if (!tmtest::HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
    tmtest::TempDir dir;
    // Covers empty, a single byte, the three neighbours of 16384, and a size past five mebibytes
    // with a 77-byte tail. Each size runs once with text data and once with random data.
    const size_t sizes[] = {0, 1, 16383, 16384, 16385, 5 * 1024 * 1024 + 77};
    for (size_t size : sizes) {
        for (bool random : {false, true}) {
            const Bytes data = MakeData(size, random);
            const std::string container = dir.File("c.scx");
            const std::string output = dir.File("c.out");
            {
                // The inner scope destroys the stream before python3 opens the container. Flush
                // must also return 0 before that.
                CQSECompressedStream out(container, "wb+");
                // Uneven pieces cross chunk borders at odd places.
                for (size_t at = 0; at < data.size(); at += 1000)
                    out.Write(data.data() + at, std::min<size_t>(1000, data.size() - at));
                ASSERT_EQ(out.Flush(), 0);
            }
            std::string messages;
            // 2>&1 sends the reader's error text into messages, so a failing run reports the size,
            // the kind of data and the reader's complaint.
            const int rc = tmtest::RunCommand("python3 " + Reader() + " " + container + " " + output + " 2>&1", &messages);
            ASSERT_EQ(rc, 0) << size << (random ? " random: " : " text: ") << messages;
            // The whole output file must equal the input byte for byte, not just match in length.
            EXPECT_TRUE(tmtest::ReadFileBytes(output) == data) << size << (random ? " random" : " text");
        }
    }
}

// Rewrites leave freed blocks behind; the reader checks that no two chunks
// share a block and that the map and content id still hold.
TEST(ContainerPythonReaderTest, RewrittenContainerStaysConsistent) {
    if (!tmtest::HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
    tmtest::TempDir dir;
    const std::string container = dir.File("r.scx");
    // shadow is a plain copy of what the container should hold. It is updated right after every
    // write to the stream.
    Bytes shadow = MakeData(300000, true);
    {
        CQSECompressedStream s(container, "wb+");
        s.Write(shadow.data(), shadow.size());
        s.Flush();
        const Bytes text = MakeData(50000, false);
        // Each overwrite is 50000 bytes, so the three stretches are 1000-51000, 70000-120000 and
        // 200000-250000. They do not overlap and all lie inside the first 300000 bytes, so the
        // size stays the same.
        for (size_t at : {1000u, 70000u, 200000u}) {
            s.Seek(at);
            s.Write(text.data(), text.size());
            std::copy(text.begin(), text.end(), shadow.begin() + at);
        }
        const Bytes more = MakeData(20 * 16384, false);  // grows the map past one block
        // Three appends of 327680 bytes each (20 * 16384) follow, with no Seek between them, so
        // each continues where the last one ended. The final size is 300000 + 3 * 327680 =
        // 1283040, and shadow grows the same way.
        s.Seek(shadow.size());
        s.Write(more.data(), more.size());
        shadow.insert(shadow.end(), more.begin(), more.end());
        s.Write(more.data(), more.size());
        shadow.insert(shadow.end(), more.begin(), more.end());
        s.Write(more.data(), more.size());
        shadow.insert(shadow.end(), more.begin(), more.end());
        ASSERT_EQ(s.Flush(), 0);
    }
    const std::string output = dir.File("r.out");
    std::string messages;
    // The reader gets the container and an output path; any message it writes on failure is shown.
    ASSERT_EQ(tmtest::RunCommand("python3 " + Reader() + " " + container + " " + output + " 2>&1", &messages), 0)
        << messages;
    EXPECT_TRUE(tmtest::ReadFileBytes(output) == shadow);
}

}  // namespace
