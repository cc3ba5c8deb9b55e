// Test helper: writes a file's bytes to standard output unchanged, so that a
// script can produce output no shell command would (NUL bytes, UTF-16).
// "emit_file FILE lines" writes it one line at a time, as a script's own
// echo lines reach the pipe.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 3 && strcmp(argv[2], "lines") == 0)) return 2;
    FILE* in = fopen(argv[1], "rb");
    if (!in) return 1;
    std::vector<char> bytes;
    char piece[4096];
    size_t n;
    while ((n = fread(piece, 1, sizeof piece, in)) > 0) bytes.insert(bytes.end(), piece, piece + n);
    fclose(in);
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.size();
        if (argc == 3)
            for (end = start; end < bytes.size() && bytes[end++] != '\n';) {
            }
        DWORD written = 0;
        if (!WriteFile(out, bytes.data() + start, static_cast<DWORD>(end - start), &written, nullptr) ||
            written != end - start)
            return 1;
        start = end;
    }
    return 0;
}
