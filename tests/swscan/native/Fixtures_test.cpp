// Executables built at test time by other tools: NE and LE files from
// hand-written nasm sources, PE files from windres resource scripts.
#include <gtest/gtest.h>

#include "FileReaders.h"
#include "support/TestSupport.h"

namespace {

using VersionMap = std::map<uint32_t, std::string>;

// Builds the path of a file in the test data folder of the source tree; the nasm sources and the
// pefile script are read from there.
std::string Data(const std::string& name) { return std::string(TM_SOURCE_DIR) + "/tests/swscan/data/" + name; }

// The command's exit status is ignored, because callers only search the returned text for a
// phrase.
std::string Describe(const std::string& path) {
    std::string out;
    tmtest::RunCommand("file -b '" + path + "'", &out);
    return out;
}

// The expected module names, descriptions and version strings below must follow the hand-written
// .asm sources in the data folder, since the executables are assembled from them.
TEST(Fixtures, HandMadeNEAndLEFiles) {
    if (!tmtest::HaveTool("nasm")) GTEST_SKIP() << "nasm is missing; the NE and LE fixtures cannot be assembled";
    tmtest::TempDir tmp;
    const std::string ne = tmp.File("ne_app.exe"), le = tmp.File("le_vxd.386");
    ASSERT_EQ(0, tmtest::RunCommand("nasm -f bin -o '" + ne + "' '" + Data("ne_app.asm") + "'"));
    ASSERT_EQ(0, tmtest::RunCommand("nasm -f bin -o '" + le + "' '" + Data("le_vxd.asm") + "'"));
    // file(1) gives an outside opinion that the assembled bytes really are NE and LE images;
    // without it the readers are still tested.
    if (tmtest::HaveTool("file")) {
        EXPECT_NE(std::string::npos, Describe(ne).find("NE for MS Windows")) << Describe(ne);
        EXPECT_NE(std::string::npos, Describe(le).find("LE executable for MS Windows (VxD)")) << Describe(le);
    }
    SFileFacts n = ReadFileFacts(ne);
    EXPECT_EQ(kExeWin16Exe, n.exeType);
    EXPECT_EQ("NEAPP", n.module);
    EXPECT_EQ("Sixteen-bit test application", n.description);
    // Keys are string indices as the windres cases below show: 0 is the company name and 2 the
    // file version.
    EXPECT_EQ((VersionMap{{0, "Sixteen Bit Ltd"}, {2, "3.10"}, {6, "Hand Made"}}), n.strings);

    SFileFacts l = ReadFileFacts(le);
    EXPECT_EQ(kExeWinLEDll, l.exeType);
    EXPECT_EQ("TALLY_VXD", l.module);
    EXPECT_EQ("Tally test virtual device", l.description);
    // The LE fixture has a module name and a description but no version strings, so an empty map
    // is expected.
    EXPECT_TRUE(l.strings.empty());
}

// One windres case: its name, the mingw target prefix whose windres and gcc build it, the resource
// script, the executable code the reader must report and the version strings it must pick.
struct SRcFixture {
    const char* name;
    const char* compiler;
    const char* rc;
    uint32_t exeType;
    VersionMap expected;
};

// The French block comes first, yet the expected strings are all from the German block. The French
// ProductName is not merged in, and Comments gets no key because it is not one of the eight
// strings read.
const char* const kGermanFrench = R"(
LANGUAGE 0x0C, 0x01
1 VERSIONINFO
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040c04b0"
    BEGIN
      VALUE "CompanyName", "Compteurs SA"
      VALUE "ProductName", "Compteur"
    END
  END
END
LANGUAGE 0x07, 0x01
1 VERSIONINFO
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040704b0"
    BEGIN
      VALUE "CompanyName", "Zaehlwerk GmbH"
      VALUE "FileDescription", "Zaehler"
      VALUE "Comments", "not one of the eight"
    END
  END
END
)";

const char* const kWithEnglishUk = R"(
LANGUAGE 0x07, 0x01
1 VERSIONINFO
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040704b0"
    BEGIN
      VALUE "CompanyName", "Zaehlwerk GmbH"
    END
  END
END
LANGUAGE 0x09, 0x02
1 VERSIONINFO
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "080904b0"
    BEGIN
      VALUE "CompanyName", "Tally Works Ltd"
      VALUE "LegalCopyright", "  (c) Tally Works  "
    END
  END
END
LANGUAGE 0x11, 0x01
1 VERSIONINFO
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "041104b0"
    BEGIN
      VALUE "CompanyName", "Tally KK"
    END
  END
END
)";

// A Translation list names two tables, 0x416 and 0x816 with code page 1252. The expected strings
// come from the first table only, and its lower-case "internalname" key is still matched as
// InternalName.
const char* const kTwoTables = R"(
LANGUAGE 0x16, 0x01
1 VERSIONINFO
FILEVERSION 2,0,0,1
BEGIN
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x416, 1252, 0x816, 1252
  END
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "041604e4"
    BEGIN
      VALUE "internalname", "contador"
      VALUE "FileVersion", "2.0.0.1"
    END
    BLOCK "081604e4"
    BEGIN
      VALUE "InternalName", "contador-pt"
      VALUE "ProductVersion", "2.0"
    END
  END
END
)";

TEST(Fixtures, WindresVersionResources) {
    const SRcFixture fixtures[] = {
        {"german_french", "x86_64-w64-mingw32", kGermanFrench, kExePEX64,
         {{0, "Zaehlwerk GmbH"}, {1, "Zaehler"}}},
        {"english_uk", "x86_64-w64-mingw32", kWithEnglishUk, kExePEX64,
         {{0, "Tally Works Ltd"}, {4, "(c) Tally Works"}}},
        {"two_tables", "i686-w64-mingw32", kTwoTables, kExeWin32, {{2, "2.0.0.1"}, {3, "contador"}}},
        {"german_french_32", "i686-w64-mingw32", kGermanFrench, kExeWin32,
         {{0, "Zaehlwerk GmbH"}, {1, "Zaehler"}}},
    };
    tmtest::TempDir tmp;
    // This is empty when no Python with pefile is found; the pefile cross-check is then skipped,
    // but each case's own expectations still run.
    std::string python = PythonWith("pefile");
    for (const auto& f : fixtures) {
        const std::string tools = std::string(f.compiler);
        // A missing cross toolchain skips only its own cases, so a host with one mingw target
        // still checks those.
        if (!tmtest::HaveTool(tools + "-windres") || !tmtest::HaveTool(tools + "-gcc")) {
            printf("skipping %s: %s-windres or -gcc is missing\n", f.name, f.compiler);
            continue;
        }
        const std::string rc = tmp.File(std::string(f.name) + ".rc"), obj = tmp.File(std::string(f.name) + ".o"),
                          dll = tmp.File(std::string(f.name) + ".dll");
        tmtest::WriteFileText(rc, f.rc);
        ASSERT_EQ(0, tmtest::RunCommand(tools + "-windres -i '" + rc + "' -o '" + obj + "'")) << f.name;
        // -nostdlib and entry point 0 let a DLL be linked from the resource object alone, without
        // a C runtime.
        ASSERT_EQ(0, tmtest::RunCommand(tools + "-gcc -shared -nostdlib -Wl,-e,0 -o '" + dll + "' '" + obj + "'"))
            << f.name;
        SFileFacts ours = ReadFileFacts(dll);
        EXPECT_EQ(f.exeType, ours.exeType) << f.name;
        EXPECT_EQ(f.expected, ours.strings) << f.name;
        if (!python.empty()) {
            auto lines = RunScriptOver(python + " '" + Data("pefile_versions.py") + "'", {dll}, tmp.File("l.txt"));
            VersionMap theirs;
            for (const auto& line : lines) {
                // A line is split at its first two tabs: the middle field is the string index, and
                // the rest is the value. Lines with fewer than two tabs add nothing.
                size_t a = line.find('\t'), b = line.find('\t', a + 1);
                if (b != std::string::npos) theirs[std::stoul(line.substr(a + 1, b - a - 1))] = line.substr(b + 1);
            }
            // The maps must be equal, so our reader may neither add nor drop a string that pefile
            // reports.
            EXPECT_EQ(theirs, ours.strings) << f.name << " against pefile";
        }
    }
}

}  // namespace
