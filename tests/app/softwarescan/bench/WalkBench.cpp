// The software walk over a tree held in memory, shaped like the one
// tools/bench-swscan.sh writes (FILES files, 20 to a folder, 100 folders to a
// top folder, 1 % executables): the walk's own work without the file
// system's, for a repeatable count of instructions under callgrind.
// Usage: tm_walk_bench [FILES]   (run.sh builds it without sanitizers)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/mstream.h>

#include "app/config/ConfigDocumentReader.h"
#include "app/config/ScanCmdLine.h"
#include "app/config/ScanConfiguration.h"
#include "app/scanfile/ScanMachine.h"
#include "app/softwarescan/QSESoftwareScanStatus.h"
#include "core/DataFile.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "detect/storage/StorageHandOver.h"
#include "support/TestSupport.h"
#include "swscan/QSEDirSearchBasic.h"
#include "swscan/QSEFile.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// One listing entry. Contents are shared by pointer, so the two content vectors in main must
// outlive the walk.
struct SEntry {
    std::string name;
    const std::vector<uint8_t>* content;  // null for a folder
};

// Reads shared content in place: the walk, not a copy, is what is measured.
class CSharedFile : public CQSEFile {
public:
    // The file keeps only a reference to the data, so many files can read one buffer without
    // copying it.
    explicit CSharedFile(const std::vector<uint8_t>& data)
        : CQSEFile("shared", data.size(), CffAttribFlags()), m_Data(data) {}
    int32_t Open() override { return 0; }
    // Any position is taken as given. Reading past the end yields 0 bytes rather than an error.
    int64_t Seek(uint64_t position) override {
        m_Position = position;
        return static_cast<int64_t>(position);
    }
    int32_t Read(void* buffer, uint32_t count, uint32_t* countRead) override {
        // Reads are clamped to what is left. For example, with 2000 bytes at position 1990 and a
        // count of 64, 10 bytes are copied and the position becomes 2000; the next read returns 0
        // with countRead 0.
        const uint64_t left = m_Position < m_Data.size() ? m_Data.size() - m_Position : 0;
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, count));
        if (n) memcpy(buffer, m_Data.data() + m_Position, n);
        m_Position += n;
        *countRead = n;
        return 0;
    }

private:
    const std::vector<uint8_t>& m_Data;
};

class CSharedListing : public CQSEDirSearchBasic {
public:
    explicit CSharedListing(const std::vector<SEntry>& entries) : m_Entries(entries) {}
    int32_t FindFirst() override {
        m_Index = 0;
        // An empty folder reports no entries from the first call; the index stays at 0.
        return m_Entries.empty() ? kErrNoMoreEntries : 0;
    }
    // The index is advanced even when the end is reached; Current then falls back to the first
    // entry.
    int32_t FindNext() override { return ++m_Index < m_Entries.size() ? 0 : kErrNoMoreEntries; }
    void GetAttributes(CffAttribFlags& a) override {
        a.ClearAll();
        // Entries with content report the archive bit, folders the directory bit; nothing else is
        // set.
        a.SetBit(Current().content ? kAttrArchive : kAttrDirectory);
    }
    void GetModified(int64_t& t) override { t = 1000; }
    int32_t GetSize(uint64_t& size) override {
        size = Current().content ? Current().content->size() : 0;
        return 0;
    }
    std::string GetName() override { return Current().name; }
    // The full name is the bare name; no path is built.
    std::string GetFullName() override { return Current().name; }
    std::string GetLinkTarget() override { return {}; }
    void NormalisePath() override {}
    int32_t OpenFile(const std::string&) override {
        // Opening a folder fails with 1; files open onto their shared content.
        if (!Current().content) return 1;
        SetOpenFile(std::make_unique<CSharedFile>(*Current().content));
        return 0;
    }
    bool VGenerateUnPrelinkedFile() override { return false; }
    void VDeleteUnPrelinkedFile() override {}

private:
    const SEntry& Current() const { return m_Entries[m_Index < m_Entries.size() ? m_Index : 0]; }
    const std::vector<SEntry>& m_Entries;
    size_t m_Index = 0;
};

size_t HeapInUse() {
#if defined(__GLIBC__)
    // Bytes in use by allocated blocks; on other C libraries 0 is returned, which turns off the
    // heap line below.
    return mallinfo2().uordblks;
#else
    return 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    // A non-numeric argument makes atoi return 0 and falls into the usage branch. Below 20 files
    // no whole folder of 20 can be made.
    const int files = argc > 1 ? atoi(argv[1]) : 100000;
    if (files < 20) {
        fprintf(stderr, "usage: %s [FILES >= 20]\n", argv[0]);
        return 2;
    }
    const std::string source = TM_SOURCE_DIR;
    if (!CDataFile().ReadHwDefinitions(source + "/scanner/core/data/vscandef.txt")) return 1;
    // The embedded configuration, with the command line allowed to name the paths.
    std::string text = tmtest::ReadFileText(source + "/scanner/app/data/default-config.xml");
    // Switches the embedded configuration's command-line override on so that cmdLine's scan paths
    // set the scope. If the exact text is missing, the bench fails with 1 rather than walking the
    // wrong scope.
    const std::string from = "<cfgAllowCmdLineOverride type=\"enum\" value=\"0\" enumlist=\"0xC00001\">No";
    const size_t at = text.find(from);
    if (at == std::string::npos) return 1;
    text.replace(at, from.size(), "<cfgAllowCmdLineOverride type=\"enum\" value=\"1\" enumlist=\"0xC00001\">Yes");
    std::unique_ptr<CScanConfiguration> config;
    if (LoadConfigurationText(text, config) != 0) return 1;

    // An executable is read from a fixed path; if it is absent, exe is empty and the bench exits
    // with 1.
    std::ifstream pe("/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/winver.exe", std::ios::binary);
    const std::vector<uint8_t> exe((std::istreambuf_iterator<char>(pe)), {});
    const std::vector<uint8_t> other(2000, 'q');
    if (exe.empty()) return 1;
    const std::string root = "C:\\bench\\tree";
    std::map<std::string, std::vector<SEntry>> listings;
    listings["C:\\*"].push_back({"bench", nullptr});
    listings["C:\\bench\\*"].push_back({"tree", nullptr});
    int made = 0;
    // files / 20 folders, so a remainder is dropped: 105 gives 5 folders and 100 files. A new top
    // folder starts every 100 folders, so 100000 files give 5000 folders under 50 top folders.
    for (int folder = 0; folder < files / 20; ++folder) {
        char top[16], dir[16];
        snprintf(top, sizeof top, "top%03d", folder / 100);
        snprintf(dir, sizeof dir, "dir%05d", folder);
        if (folder % 100 == 0) listings[root + "\\*"].push_back({top, nullptr});
        listings[root + "\\" + top + "\\*"].push_back({dir, nullptr});
        std::vector<SEntry>& entries = listings[root + "\\" + top + "\\" + dir + "\\*"];
        for (int f = 0; f < 20; ++f) {
            char name[32];
            ++made;
            // Every hundredth file is an ".exe" sharing the executable's bytes; the rest share
            // 2000 bytes of 'q'. For 100000 files that makes 1000 executables.
            snprintf(name, sizeof name, "f%06d.%s", made, made % 100 == 0 ? "exe" : "txt");
            entries.push_back({name, made % 100 == 0 ? &exe : &other});
        }
    }

    CQSEScanCmdLine cmdLine{{"tm_walk_bench"}};
    cmdLine.m_ScanPaths = root;
    CScanMachine machine(cmdLine, *config);
    CHwRoot& store = machine.GetHwRoot();
    // The drive is handed over as in the test fixture, before UpdateDirectoryScanList.
    std::unique_ptr<CHwIndex> item = store.NewInstance(0x140B, nullptr);
    store.AddString(0x105E, item.get(), "C:\\");
    SScanDrive drive;
    drive.letter = 'C';
    drive.media = 1;  // local hard disk
    drive.type = 4;
    machine.GetStorageHandOver().AddScanVolume(drive, item.get());
    machine.UpdateDirectoryScanList();
    CQSESoftwareScanStatus status(machine, *config, nullptr, nullptr);
    status.Services().createDirSearch = [&listings](const std::string& pattern, const CffAttribFlags&, uint32_t,
                                                    std::unique_ptr<CQSEDirSearchBasic>& search) -> int32_t {
        // A pattern that was never built means the folder cannot be searched. Otherwise, the
        // result of the first FindFirst is returned, so an empty folder answers no more entries at
        // once.
        auto it = listings.find(pattern);
        if (it == listings.end()) return CQSEDirSearchBasic::kErrCannotCreateSearch;
        search = std::make_unique<CSharedListing>(it->second);
        return search->FindFirst();
    };
    wxMemoryOutputStream out;
    status.SetOutputStream(&out);

    // Only the walk loop is timed and measured for heap; building the tree and the machine comes
    // before it.
    const size_t heapBefore = HeapInUse();
    const auto start = std::chrono::steady_clock::now();
    while (status.ScanFile() == 0) {
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int32_t directories = status.GetDirectoryList().GetCount();
    printf("walked %llu files in %d directories in %.3f s\n",
           static_cast<unsigned long long>(status.GetCounts().files), directories, seconds);
    if (heapBefore)
        printf("heap kept after the walk: %.0f bytes per directory\n",
               static_cast<double>(HeapInUse() - heapBefore) / directories);
    // The exit status is 0 only when the walk counted exactly as many files as were made.
    return status.GetCounts().files == static_cast<uint64_t>(made) ? 0 : 1;
}
