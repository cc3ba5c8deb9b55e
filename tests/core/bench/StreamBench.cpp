// Throughput of the compressed container beside plain zlib on the same data,
// and of the XML writer. Build with tests/core/bench/build.sh.
//   stream_bench [MB] [elements] [folder]
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <wx/stream.h>
#include <zlib.h>

#include "core/BasicXmlWriter.h"
#include "core/QSECompressedStream.h"
#include "core/QSEGoodCompressor.h"

namespace {

// Processor time of this process: the build machine is shared, and wall time
// would measure the neighbours.
struct Clock {
    using time_point = double;
    // Seconds of processor time used by this process, so the difference between two readings
    // counts only this process's work.
    static double now() {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
    }
};

double Seconds(double since) { return Clock::now() - since; }

// File records much like the software scan writes.
std::string ScanLikeText(size_t bytes) {
    static const char* dirs[] = {"C:\\Windows\\System32", "C:\\Program Files\\Common Files\\Vendor",
                                 "C:\\Users\\Public\\Documents", "D:\\Apps\\Tools\\bin"};
    static const char* exts[] = {"dll", "exe", "sys", "ocx", "cpl", "mui"};
    // A fixed seed yields the same text on every run, so figures stay comparable.
    std::mt19937 rng(7);
    std::string out;
    out.reserve(bytes + 512);
    char line[512];
    while (out.size() < bytes) {
        const int n = snprintf(line, sizeof line,
                               "<file name=\"%s\\mod%05u.%s\" size=\"%u\" modified=\"20%02u-%02u-%02uT%02u:%02u:%02u\" "
                               "version=\"%u.%u.%u.%u\" sig=\"%08X\"/>\r\n",
                               dirs[rng() % 4], static_cast<unsigned>(rng() % 40000), exts[rng() % 6],
                               static_cast<unsigned>(rng() % 5000000), static_cast<unsigned>(rng() % 25),
                               static_cast<unsigned>(1 + rng() % 12), static_cast<unsigned>(1 + rng() % 28),
                               static_cast<unsigned>(rng() % 24), static_cast<unsigned>(rng() % 60),
                               static_cast<unsigned>(rng() % 60), static_cast<unsigned>(rng() % 11),
                               static_cast<unsigned>(rng() % 4), static_cast<unsigned>(rng() % 9000),
                               static_cast<unsigned>(rng() % 100), static_cast<unsigned>(rng()));
        out.append(line, static_cast<size_t>(n));
    }
    // The loop overshoots by up to one record, so this trims the text to exactly the requested
    // size, possibly cutting the last record.
    out.resize(bytes);
    return out;
}

// Accepts and discards all output, so the XML timing measures the writer alone.
class NullOutputStream : public wxOutputStream {
protected:
    size_t OnSysWrite(const void*, size_t size) override { return size; }
};

}  // namespace

int main(int argc, char** argv) {
    // Defaults: 200 MB of data, one million elements, and the temporary file in the current
    // folder.
    const size_t megabytes = argc > 1 ? strtoul(argv[1], nullptr, 10) : 200;
    const long elements = argc > 2 ? strtol(argv[2], nullptr, 10) : 1000000;
    const std::string folder = argc > 3 ? argv[3] : ".";
    // Shifting by 20 turns megabytes into bytes, e.g. 200 gives 209715200.
    const std::string data = ScanLikeText(megabytes << 20);
    const double mb = static_cast<double>(data.size()) / (1 << 20);
    constexpr size_t kChunk = CQSECompressedStream::kChunkSize;

    // Plain zlib, one-shot per 16 KB chunk at the default level, as the container does.
    std::vector<uint8_t> packed(compressBound(kChunk)), plain(kChunk);
    size_t packedTotal = 0;
    auto start = Clock::now();
    std::vector<std::vector<uint8_t>> chunks;
    for (size_t at = 0; at < data.size(); at += kChunk) {
        uLongf n = static_cast<uLongf>(packed.size());
        // The last partial chunk is zero-padded to a full kChunk, as in the compressor pass below,
        // so both passes compress identical inputs.
        std::vector<uint8_t> in(kChunk, 0);
        std::copy(data.begin() + at, data.begin() + std::min(at + kChunk, data.size()), in.begin());
        compress(packed.data(), &n, in.data(), kChunk);
        chunks.emplace_back(packed.begin(), packed.begin() + n);
        packedTotal += n;
    }
    const double zlibWrite = Seconds(start);
    start = Clock::now();
    for (const auto& c : chunks) {
        // This must be reset each round, since uncompress overwrites n with the length it
        // produced.
        uLongf n = kChunk;
        uncompress(plain.data(), &n, c.data(), c.size());
    }
    const double zlibRead = Seconds(start);

    // The same chunks through the container's compressor alone (zlib stream reused).
    CQSEGoodCompressor good;
    std::vector<uint8_t> in(kChunk), packed2(kChunk + 512);
    std::vector<std::vector<uint8_t>> chunks2;
    start = Clock::now();
    for (size_t at = 0; at < data.size(); at += kChunk) {
        std::fill(in.begin(), in.end(), 0);
        std::copy(data.begin() + at, data.begin() + std::min(at + kChunk, data.size()), in.begin());
        // The returned packed length sizes each stored chunk for the Decompress pass.
        const size_t n = good.Compress(in.data(), packed2.data(), kChunk, packed2.size());
        chunks2.emplace_back(packed2.begin(), packed2.begin() + n);
    }
    const double reusedWrite = Seconds(start);
    start = Clock::now();
    for (const auto& c : chunks2) good.Decompress(c.data(), plain.data(), c.size(), kChunk);
    const double reusedRead = Seconds(start);

    const std::string path = folder + "/bench.scx";
    start = Clock::now();
    {
        CQSECompressedStream out(path, "wb+");
        // The 4096-byte pieces are smaller than a chunk, so the container must gather them into
        // chunks itself.
        for (size_t at = 0; at < data.size(); at += 4096) out.Write(data.data() + at, std::min<size_t>(4096, data.size() - at));
        if (out.Flush() != 0) return fprintf(stderr, "container write failed\n"), 1;
    }
    const double containerWrite = Seconds(start);
    // Pre-sized so Read fills it in place; comparing it with data afterwards checks the round
    // trip.
    std::string back(data.size(), '\0');
    start = Clock::now();
    {
        CQSECompressedStream in(path, "rb");
        for (size_t at = 0; at < back.size(); at += 4096) in.Read(back.data() + at, std::min<size_t>(4096, back.size() - at));
        if (in.GetError() != 0) return fprintf(stderr, "container read failed\n"), 1;
    }
    const double containerRead = Seconds(start);
    FILE* f = fopen(path.c_str(), "rb");
    fseek(f, 0, SEEK_END);
    // File size on disk, used for the container's size ratio.
    const long containerBytes = ftell(f);
    fclose(f);
    remove(path.c_str());
    // The comparison runs after the file is removed, so a mismatch exits with status 1 without
    // leaving the file behind.
    if (back != data) return fprintf(stderr, "container data differs\n"), 1;

    printf("data: %.0f MB of scan-like text; figures from processor time\n", mb);
    // The ratio is packed bytes over raw bytes, so lower means smaller output. In the container
    // lines, zlib time divided by container time above 1 means the container was faster.
    printf("zlib compress   %8.1f MB/s  (ratio %.3f)\n", mb / zlibWrite, double(packedTotal) / data.size());
    printf("zlib uncompress %8.1f MB/s\n", mb / zlibRead);
    printf("container write %8.1f MB/s  (file %.3f of the data) = %.2f of zlib\n", mb / containerWrite,
           double(containerBytes) / data.size(), zlibWrite / containerWrite);
    printf("container read  %8.1f MB/s = %.2f of zlib\n", mb / containerRead, zlibRead / containerRead);
    printf("zlib reused stream: compress %.1f MB/s, uncompress %.1f MB/s\n", mb / reusedWrite, mb / reusedRead);
    printf("container write+read %.1f MB/s; one-shot zlib compress+uncompress %.1f MB/s, ratio %.2f; "
           "reused-stream zlib %.1f MB/s, ratio %.2f\n",
           mb / (containerWrite + containerRead), mb / (zlibWrite + zlibRead),
           (zlibWrite + zlibRead) / (containerWrite + containerRead), mb / (reusedWrite + reusedRead),
           (reusedWrite + reusedRead) / (containerWrite + containerRead));

    NullOutputStream sink;
    start = Clock::now();
    {
        // The scope ends the writer inside the timed span, so its final output is counted.
        CBasicXmlWriter writer(sink);
        writer.StartElement("filedata");
        for (long i = 0; i < elements; ++i) {
            writer.StartElement("file");
            writer.AddAttribute("name", "module" + std::to_string(i) + ".dll");
            writer.AddAttribute("size", std::to_string(i * 37));
            writer.CloseElement();
        }
        writer.CloseElement();
    }
    const double xml = Seconds(start);
    printf("xml writer: %ld elements in %.2f s = %.0f elements/s\n", elements, xml, elements / xml);
    return 0;
}
