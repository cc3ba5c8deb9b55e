// listbench DIR: the bare listing the software walk is built on, for the
// benchmark. Walks DIR depth first with FindFirstFileA/FindNextFileA only and
// prints "files folders milliseconds".
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Closes the search handle when it leaves scope, including after the early continue; an invalid
// handle is never closed.
struct CFindHandle {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~CFindHandle() {
        if (h != INVALID_HANDLE_VALUE) FindClose(h);
    }
};

// Uses an explicit stack instead of recursion, so deep trees cannot overflow the call stack; every
// popped directory counts as a folder, including DIR itself.
void ListTree(const std::string& root, unsigned long long& files, unsigned long long& folders) {
    std::vector<std::string> pending{root};
    while (!pending.empty()) {
        std::string dir = std::move(pending.back());
        pending.pop_back();
        ++folders;
        WIN32_FIND_DATAA fd;
        CFindHandle find;
        find.h = FindFirstFileA((dir + "\\*").c_str(), &fd);
        // A directory that cannot be listed is still counted but adds nothing.
        if (find.h == INVALID_HANDLE_VALUE) continue;
        do {
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                // Skipping "." and ".." keeps the walk from pushing a directory or its parent
                // again, which would loop forever.
                if (strcmp(fd.cFileName, ".") != 0 && strcmp(fd.cFileName, "..") != 0)
                    pending.push_back(dir + "\\" + fd.cFileName);
            } else {
                ++files;
            }
        } while (FindNextFileA(find.h, &fd));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: listbench DIR\n");
        // Exit code 3 marks wrong usage.
        return 3;
    }
    LARGE_INTEGER freq, t0, t1;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&t0);
    unsigned long long files = 0, folders = 0;
    ListTree(argv[1], files, folders);
    QueryPerformanceCounter(&t1);
    // Converts the counter ticks to milliseconds through the counter's frequency.
    const double ms = 1000.0 * static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(freq.QuadPart);
    // Subtracts one so that DIR itself does not count among the folders.
    printf("%llu %llu %.1f\n", files, folders - 1, ms);
    return 0;
}
