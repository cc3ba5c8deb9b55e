// Files per second for identification and for identification plus version
// reading over a folder of executables.  Usage: bench_readers FOLDER [ROUNDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "../native/FileReaders.h"

namespace {

// A duration as fractional seconds.
double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

// Takes a folder and an optional round count, 5 by default. An empty folder, or a count below 1 (a
// non-numeric one included), ends with 1. Each round times a pass without version reading, then
// one with it, and the minimum of each is kept. Files per second divide the file count by that
// minimum, and withVersion reflects the last round.
int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s FOLDER [ROUNDS]\n", argv[0]);
        return 2;
    }
    auto files = FilesIn(argv[1]);
    int rounds = argc > 2 ? atoi(argv[2]) : 5;
    if (files.empty() || rounds < 1) return 1;
    double bestIdentify = 1e9, bestVersion = 1e9;
    size_t withVersion = 0;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        for (const auto& f : files) ReadFileFacts(f, false);
        auto t1 = std::chrono::steady_clock::now();
        withVersion = 0;
        for (const auto& f : files) withVersion += !ReadFileFacts(f, true).strings.empty();
        auto t2 = std::chrono::steady_clock::now();
        bestIdentify = std::min(bestIdentify, Seconds(t1 - t0));
        bestVersion = std::min(bestVersion, Seconds(t2 - t1));
    }
    printf("files: %zu (%zu with version strings), best of %d rounds\n", files.size(), withVersion, rounds);
    printf("identification:           %8.3f s  %10.0f files/s\n", bestIdentify, files.size() / bestIdentify);
    printf("identification + version: %8.3f s  %10.0f files/s\n", bestVersion, files.size() / bestVersion);
    return 0;
}
