// Runs the readers over a file of the local file system, for the native
// comparisons with other tools.
#pragma once
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "swscan/DllVerReader.h"
#include "swscan/FileIdentify.h"
#include "swscan/QSEDirSearchBasic.h"
#include "support/TestSupport.h"
#include "swscan/QSEDosFile.h"

// A search of exactly one local file: FindFirst always returns 0 and FindNext always ends, so a
// reader given it sees only this file. Open must succeed before any read through it.
class CLocalFileSearch : public CQSEDirSearchBasic {
public:
    explicit CLocalFileSearch(const std::string& path) : m_Path(path) {}
    // Releases the file that Open installed.
    ~CLocalFileSearch() override { DeleteOpenFile(); }
    int32_t Open() {
        std::error_code ec;
        uint64_t size = std::filesystem::file_size(m_Path, ec);
        // A missing or unreadable path returns 1 and installs no file.
        if (ec) return 1;
        SetOpenFile(std::make_unique<CQSEDosFile>("", m_Path, size, CffAttribFlags()));
        // Returns the result of opening the file just installed.
        return m_pFile->Open();
    }
    int32_t FindFirst() override { return 0; }
    int32_t FindNext() override { return kErrNoMoreEntries; }
    void GetAttributes(CffAttribFlags& a) override { a.ClearAll(); }
    void GetModified(int64_t& t) override { t = 0; }
    std::string GetName() override { return m_Path; }
    std::string GetFullName() override { return m_Path; }
    void NormalisePath() override {}
    bool VGenerateUnPrelinkedFile() override { return false; }
    void VDeleteUnPrelinkedFile() override {}

private:
    std::string m_Path;
};

// Defaults mean not opened, both types 0 and no version strings.
struct SFileFacts {
    bool opened = false;
    uint32_t exeType = 0;
    uint32_t arcType = 0;
    std::map<uint32_t, std::string> strings;
    std::string module, description;
};

// What the per-file work would take from the file: its first block, types, version data.
inline SFileFacts ReadFileFacts(const std::string& path, bool withVersion = true) {
    SFileFacts f;
    CLocalFileSearch s(path);
    // On failure the facts keep their defaults, opened staying false.
    if (s.Open() != 0) return f;
    f.opened = true;
    std::vector<uint8_t> block(8192);
    uint64_t pos = 0;
    uint32_t got = 0;
    // Reads up to 8192 bytes from the start; got is how many came, so a 300-byte file gives
    // identification 300 bytes, not 8192.
    s.ReadAt(pos, block.data(), 8192, &got);
    f.exeType = IdentifyExecutable(block.data(), got, &s, nullptr);
    f.arcType = IdentifyArchive(block.data(), got);
    // With withVersion false the version fields stay empty.
    if (withVersion) {
        CDllVerReader reader(&s);
        // Version data is read as the type identification gave, so a file not taken as an
        // executable type may yield no strings.
        reader.ReadVersionInfo(f.exeType, f.strings);
        f.module = reader.GetModuleName();
        f.description = reader.GetDescription();
    }
    return f;
}

// Regular files directly in dir, sorted by path; an error ends the walk quietly, so a missing
// directory gives an empty list.
inline std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        std::error_code e2;
        // A file whose status cannot be read is skipped instead of throwing.
        if (it->is_regular_file(e2)) out.push_back(it->path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The first Python 3 that can import the module, or empty.
inline std::string PythonWith(const std::string& module) {
    for (const char* py : {"/usr/bin/python3", "python3"}) {
        // Tries /usr/bin/python3 before whatever python3 the PATH finds, returning the first that
        // imports the module.
        if (tmtest::RunCommand(std::string(py) + " -c 'import " + module + "' >/dev/null 2>&1") == 0) return py;
    }
    return {};
}

// Runs a helper script with the paths on its standard input; its output lines.
inline std::vector<std::string> RunScriptOver(const std::string& command, const std::vector<std::string>& paths,
                                              const std::string& listFile) {
    std::string list;
    for (const auto& p : paths) list += p + "\n";
    // The paths, one per line, are written to listFile and redirected into the command's standard
    // input.
    tmtest::WriteFileText(listFile, list);
    std::string out;
    tmtest::RunCommand(command + " < '" + listFile + "'", &out);
    std::vector<std::string> lines;
    size_t start = 0;
    // Splits on '\n'; text after the last newline is dropped, so "a\nb" gives just "a".
    for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(out.substr(start, nl - start));
    return lines;
}
