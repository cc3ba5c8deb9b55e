// Our readers against tools nobody here wrote: pefile for version strings,
// file(1) and readelf(1) for executable kinds.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "FileReaders.h"
#include "support/TestSupport.h"

namespace {

// This folder holds PE builds of the Wine libraries; each test skips when it is absent.
const char* const kWinePeDir = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows";

std::string DataScript(const std::string& name) { return std::string(TM_SOURCE_DIR) + "/tests/swscan/data/" + name; }

TEST(ToolComparison, VersionStringsMatchPefile) {
    std::string python = PythonWith("pefile");
    if (python.empty()) GTEST_SKIP() << "python3-pefile is not installed; version strings not compared";
    auto files = FilesIn(kWinePeDir);
    if (files.empty()) GTEST_SKIP() << kWinePeDir << " is missing (Debian's libwine package)";

    tmtest::TempDir tmp;
    std::map<std::string, std::map<uint32_t, std::string>> theirs;
    // Each script line is path, index and value, separated by tabs. An index "-" still creates the
    // file's empty map, so every file answered gets an entry.
    for (const auto& line : RunScriptOver(python + " '" + DataScript("pefile_versions.py") + "'", files,
                                          tmp.File("list.txt"))) {
        std::istringstream in(line);
        std::string path, index, value;
        std::getline(in, path, '\t');
        std::getline(in, index, '\t');
        std::getline(in, value);
        auto& m = theirs[path];
        if (index != "-") m[static_cast<uint32_t>(std::stoul(index))] = value;
    }
    // A file the script did not answer would be compared against an empty map, so the count must
    // match first.
    ASSERT_EQ(files.size(), theirs.size()) << "pefile script did not answer for every file";

    size_t withVersion = 0, mismatches = 0;
    for (const auto& path : files) {
        SFileFacts ours = ReadFileFacts(path);
        if (!ours.strings.empty()) ++withVersion;
        // Only the first ten mismatching files are reported in detail, but mismatches still counts
        // them all.
        if (ours.strings != theirs[path] && ++mismatches <= 10) {
            ADD_FAILURE() << path << ": ours has " << ours.strings.size() << " strings, pefile "
                          << theirs[path].size();
            // Only the eight string indices are shown. The sum of counts is nonzero when either
            // side holds the index, and operator[] then supplies an empty string for the side
            // lacking it.
            for (uint32_t i = 0; i < 8; ++i)
                if (ours.strings.count(i) + theirs[path].count(i) && ours.strings[i] != theirs[path][i])
                    ADD_FAILURE() << "  [" << i << "] ours '" << ours.strings[i] << "' pefile '" << theirs[path][i]
                                  << "'";
        }
    }
    EXPECT_EQ(0u, mismatches);
    // More than 100 files with version data are required, so a comparison of mostly empty maps
    // cannot pass.
    EXPECT_GT(withVersion, 100u) << "too few files with version data for the comparison to mean much";
    printf("compared %zu PE files, %zu with version strings\n", files.size(), withVersion);
}

// Which of our codes each tool kind allows.
bool KindAgrees(const std::string& kind, uint32_t code) {
    if (kind == "PE32+-X86-64") return code == kExePEX64;
    if (kind == "PE32-I386") return code == kExeWin32;
    // The range from kExePEIA64 to kExePEOther is inclusive at both ends.
    if (kind == "PE-OTHER") return code == kExeOther || (code >= kExePEIA64 && code <= kExePEOther);
    if (kind == "ELF64-LINUX") return code == kExeLinuxX64ELF;
    if (kind == "ELF64") return code == kExeX64ELF;
    if (kind == "ELF32-LINUX") return code == kExeLinuxX86ELF;
    if (kind == "ELF32") return code == kExeX86ELF;
    if (kind == "ELF-OTHER") return code == kExeELF || (code >= kExeSparcELF && code <= kExeLinuxX64ELF);
    if (kind == "SCRIPT") return code == kExeScript;
    return true;  // what file(1) does not call an executable is not compared
}

TEST(ToolComparison, ExecutableKindsMatchFileAndReadelf) {
    if (!tmtest::HaveTool("file") || !tmtest::HaveTool("readelf"))
        GTEST_SKIP() << "file(1) or readelf(1) is missing";
    auto files = FilesIn(kWinePeDir);
    auto bin = FilesIn("/usr/bin");
    files.insert(files.end(), bin.begin(), bin.end());
    tmtest::TempDir tmp;
    std::map<std::string, std::string> kinds;
    // Each line is a path, a tab and a kind. Splitting at the last tab keeps a path that holds a
    // tab whole.
    for (const auto& line : RunScriptOver("python3 '" + DataScript("tool_kinds.py") + "'", files, tmp.File("l.txt"))) {
        size_t tab = line.rfind('\t');
        if (tab != std::string::npos) kinds[line.substr(0, tab)] = line.substr(tab + 1);
    }
    ASSERT_EQ(files.size(), kinds.size());
    std::map<std::string, size_t> seen;
    size_t mismatches = 0;
    for (const auto& path : files) {
        SFileFacts ours = ReadFileFacts(path, false);
        const std::string& kind = kinds[path];
        ++seen[kind];
        // Files our reader could not open are counted in seen but not compared.
        if (!ours.opened) continue;
        if (!KindAgrees(kind, ours.exeType) && ++mismatches <= 20)
            ADD_FAILURE() << path << ": file/readelf say " << kind << ", we say " << ours.exeType;
        // And the other way: what we call a PE or x86 ELF, the tools do too.
        bool oursPe = ours.exeType == kExeWin32 || ours.exeType == kExePEX64;
        // Codes from kExeX86ELF to kExeLinuxX86ELF inclusive count as our x86 ELF codes.
        bool oursElf = ours.exeType >= kExeX86ELF && ours.exeType <= kExeLinuxX86ELF;
        // rfind with start position 0 is a prefix test: the tool's kind must begin with "PE" or
        // "ELF".
        if ((oursPe && kind.rfind("PE", 0) != 0) || (oursElf && kind.rfind("ELF", 0) != 0))
            if (++mismatches <= 20) ADD_FAILURE() << path << ": we say " << ours.exeType << ", tools say " << kind;
    }
    EXPECT_EQ(0u, mismatches);
    // The minimum counts per kind make sure the sample really holds many files of each kind.
    EXPECT_GT(seen["PE32+-X86-64"], 500u);
    EXPECT_GT(seen["ELF64-LINUX"], 100u);
    EXPECT_GT(seen["SCRIPT"], 10u);
    for (const auto& [k, n] : seen) printf("%-14s %zu\n", k.c_str(), n);
}

}  // namespace
