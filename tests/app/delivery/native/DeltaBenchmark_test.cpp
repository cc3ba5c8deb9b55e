// Benchmark of the delta compressor beside xdelta3 -9 and gzip -9 on
// scan-like XML pairs. Runs only when TM_DELTA_BENCH is set (it takes
// minutes); build without sanitizers for meaningful times:
//   TM_DELTA_BENCH=1 build/bench/tests/tm_app_tests --gtest_filter='DeltaBenchmark*'
// TM_DELTA_BENCH_MB may list the sizes (default "1,10,50").
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/delivery/DeltaCompressor.h"
#include "app/delivery/DeltaDecoder.h"
#include "app/delivery/DeltaScanWriter.h"
#include "app/scanfile/ScanLikeXml.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

struct Source {
    const Bytes* data;
    size_t pos = 0;
};

int32_t ReadSource(void* context, uint8_t* buffer, uint32_t n) {
    auto* s = static_cast<Source*>(context);
    std::memcpy(buffer, s->data->data() + s->pos, n);
    s->pos += n;
    return static_cast<int32_t>(n);
}

int32_t WriteSink(void* context, const uint8_t* buffer, uint32_t n) {
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), buffer, buffer + n);
    return static_cast<int32_t>(n);
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double TimeCommand(const std::string& command) {
    const auto t = Clock::now();
    const int rc = tmtest::RunCommand(command);
    EXPECT_EQ(rc, 0) << command;
    return Seconds(t);
}

size_t FileSize(const std::string& path) { return tmtest::ReadFileBytes(path).size(); }

TEST(DeltaBenchmark, BesideXdelta3AndGzip) {
    if (!std::getenv("TM_DELTA_BENCH")) GTEST_SKIP() << "set TM_DELTA_BENCH=1 to run the benchmark";
    if (!tmtest::HaveTool("xdelta3") || !tmtest::HaveTool("gzip")) GTEST_SKIP() << "xdelta3 or gzip missing";
    std::vector<int> sizes = {1, 10, 50};
    if (const char* list = std::getenv("TM_DELTA_BENCH_MB")) {
        sizes.clear();
        std::stringstream ss(list);
        for (std::string item; std::getline(ss, item, ',');) sizes.push_back(std::atoi(item.c_str()));
    }
    tmtest::TempDir dir;
    const std::string oldPath = dir.File("old.xml"), newPath = dir.File("new.xml");
    std::printf("%6s %6s | %10s %8s %8s | %10s %8s | %10s %8s | %s\n", "MB", "change", "delta", "s", "file s",
                "xdelta3", "s", "gzip -9", "s", "decoded");
    for (int mb : sizes) {
        const scanxml::Document doc = scanxml::Generate(static_cast<uint64_t>(mb), static_cast<size_t>(mb) << 20);
        const std::string oldText = doc.Text();
        const Bytes oldBytes(oldText.begin(), oldText.end());
        tmtest::WriteFileText(oldPath, oldText);
        for (double percent : {1.0, 10.0}) {
            const std::string newText = scanxml::Edit(doc, 1000 + static_cast<uint64_t>(mb), percent).Text();
            const Bytes newBytes(newText.begin(), newText.end());
            tmtest::WriteFileText(newPath, newText);

            Source ref{&oldBytes}, in{&newBytes};
            Bytes delta;
            const auto t = Clock::now();
            const int32_t rc =
                CompressWithReference(ReadSource, &ref, static_cast<uint32_t>(oldBytes.size()), ReadSource, &in,
                                      static_cast<uint32_t>(newBytes.size()), WriteSink, &delta);
            const double ours = Seconds(t);
            ASSERT_EQ(rc, 0);

            const double xd = TimeCommand("xdelta3 -9 -e -f -s " + oldPath + " " + newPath + " " + dir.File("x.vcdiff"));
            const double gz = TimeCommand("gzip -9 -c " + newPath + " > " + dir.File("new.gz"));
            // The whole delta scan file from two gzip scan files (reading included).
            TimeCommand("gzip -6 -c " + oldPath + " > " + dir.File("old.xsf"));
            TimeCommand("gzip -6 -c " + newPath + " > " + dir.File("new.xsf"));
            const auto tw = Clock::now();
            CDeltaScanWriter writer(dir.File("old.xsf"), dir.File("new.xsf"), dir.File("new.dsf"));
            EXPECT_TRUE(writer.Write()) << writer.GetErrorText();
            const double whole = Seconds(tw);
            Bytes back;
            const bool decoded = deltadec::Decode(oldBytes, delta, back).ok && back == newBytes;
            EXPECT_TRUE(decoded);
            std::printf("%6d %5.0f%% | %10zu %8.2f %8.2f | %10zu %8.2f | %10zu %8.2f | %s\n", mb, percent, delta.size(),
                        ours, whole, FileSize(dir.File("x.vcdiff")), xd, FileSize(dir.File("new.gz")), gz,
                        decoded ? "yes" : "NO");
            std::fflush(stdout);
        }
    }
}

}  // namespace
