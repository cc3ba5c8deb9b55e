/*
 * Tests the asset field objects. Covered are the extraction rules, registry reference parsing,
 * ignore lists, the WMI time-out mapping and reading values from UTF-8, UTF-16 and code-page
 * files. The DerivedFields fixture fills a CHwRoot with four mount-point instances for the
 * sequence, template and OS-scan fields. The last tests check caption write-back and that
 * ConstructAssets stores direct fields before derived ones.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/assets/AssetConcat.h"
#include "app/assets/AssetFromFile.h"
#include "app/assets/AssetOSScan.h"
#include "app/assets/AssetRegistry.h"
#include "app/assets/AssetSequence.h"
#include "app/assets/AssetWMI.h"
#include "app/assets/AssetObject.h"
#include "app/config/ScanCmdLine.h"
#include "app/config/TypedElementWriter.h"
#include "app/config/ScanConfiguration.h"
#include "app/scanfile/ScanMachine.h"
#include "core/CodePage.h"
#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/StringRepository.h"
#include "support/ActiveCodePageText.h"
#include "support/DoubleByteCodePage.h"
#include "support/TestSupport.h"

namespace {

constexpr int32_t kIdAssetTag = 0x15FB;
constexpr int32_t kIdMountPointVolumeMedia = 0x105B;
constexpr int32_t kIdMountPointMountedTo = 0x105E;

// Bit numbers in m_ExtractFlags as these tests set them.
enum { kUpper = 0, kFromEnd = 1, kDeleteInvalid = 2 };

// The default "DFLT" lets a test see when extraction falls back to the record's default.
CAssetFieldRecord Record(uint16_t width, uint8_t skip = 0, std::initializer_list<int> flags = {}, uint8_t replace = 0,
                         const char* deflt = "DFLT") {
    CAssetFieldRecord r;
    r.m_MaxWidth = width;
    r.m_Skip = skip;
    for (int f : flags) r.m_ExtractFlags.SetBit(f);
    r.m_ReplaceChar = replace;
    r.m_ExtractDefault = deflt;
    return r;
}

// Both "ABCDEFG" cases give "CDE". From the start, skipping 2 and taking 3 gives "CDE". From the
// end, skipping "FG" and taking the 3 before it also gives "CDE". Width 0, a skip past the end
// ("ABC" with 5) and empty text give the default. kDeleteInvalid drops '/' and ':', while a
// replacement character puts '-' in their place.
TEST(AssetExtraction, Table) {
    struct Case {
        CAssetFieldRecord record;
        const char* raw;
        const char* expected;
    } cases[] = {
        {Record(0), "anything", "DFLT"},
        {Record(3, 2, {kFromEnd}), "ABCDEFG", "CDE"},
        {Record(3, 2), "ABCDEFG", "CDE"},
        {Record(10, 0, {kFromEnd}), "ABC", "ABC"},
        {Record(10, 5), "ABC", "DFLT"},
        {Record(10, 0, {kDeleteInvalid}), "a/b:c", "abc"},
        {Record(10, 0, {}, '-'), "a/b:c", "a-b-c"},
        {Record(10, 0, {kUpper}), "abc", "ABC"},
        {Record(10), "", "DFLT"},
    };
    for (const Case& c : cases) {
        CQSEAssetObject field(c.record);
        EXPECT_EQ(field.ApplyExtraction(c.raw), c.expected) << c.raw;
    }
}

// テスト (83 65 83 58 83 67) upper-cased byte by byte is ウスエ: the value may
// name the scan file, so its characters stay as they are.
TEST(AssetExtraction, UpperCaseKeepsDoubleByteCharacters) {
    // Installs a code-page lead-byte test for this scope, so upper-casing treats each lead byte
    // and the byte after it as one character.
    const tmtest::ScopedLeadBytes leadBytes(tmtest::IsLeadByte932);
    const std::string tesuto = "\x83\x65\x83\x58\x83\x67";
    const CAssetFieldRecord record = Record(20, 0, {kUpper});
    CQSEAssetObject field(record);
    EXPECT_EQ(field.ApplyExtraction("pc-" + tesuto + "-x"), "PC-" + tesuto + "-X");
}

// A leading backslash is dropped, and a double backslash ends the key, so the value name "a\b" may
// itself hold backslashes. views holds up to two registry views, with -1 for an unused slot. "64:"
// gives no view on a 32-bit system, and "3264:" or "6432:" shrink to view 0 there.
TEST(AssetRegistry, ReferenceParsing) {
    struct Case {
        const char* reference;
        bool is64;
        const char* key;
        const char* value;
        int32_t first, second;
    } cases[] = {
        {"HKEY_LOCAL_MACHINE\\Soft\\Name", true, "HKEY_LOCAL_MACHINE\\Soft", "Name", 0, -1},
        {"\\HKEY_LOCAL_MACHINE\\Soft\\\\a\\b", true, "HKEY_LOCAL_MACHINE\\Soft", "a\\b", 0, -1},
        {"32:HKLM\\K\\V", true, "HKLM\\K", "V", 0, -1},
        {"64:HKLM\\K\\V", true, "HKLM\\K", "V", 1, -1},
        {"64:HKLM\\K\\V", false, "HKLM\\K", "V", -1, -1},
        {"3264:HKLM\\K\\V", true, "HKLM\\K", "V", 0, 1},
        {"3264:HKLM\\K\\V", false, "HKLM\\K", "V", 0, -1},
        {"6432:HKLM\\K\\V", true, "HKLM\\K", "V", 1, 0},
        {"6432:HKLM\\K\\V", false, "HKLM\\K", "V", 0, -1},
    };
    for (const Case& c : cases) {
        auto r = CQSEAssetRegistry::ParseReference(c.reference, c.is64);
        EXPECT_EQ(r.key, c.key) << c.reference;
        EXPECT_EQ(r.valueName, c.value) << c.reference;
        EXPECT_EQ(r.views[0], c.first) << c.reference;
        EXPECT_EQ(r.views[1], c.second) << c.reference;
    }
}

TEST(AssetSequence, IgnoreList) {
    EXPECT_TRUE(CQSEAssetSequence::IsIgnored("None", "None;*Default*"));
    EXPECT_TRUE(CQSEAssetSequence::IsIgnored("xDefaulty", "None;*Default*"));
    EXPECT_FALSE(CQSEAssetSequence::IsIgnored("Nonex", "None;*Default*"));
    EXPECT_FALSE(CQSEAssetSequence::IsIgnored("x", "**"));  // too short to frame a text
}

// Any negative setting means no limit (0xFFFFFFFF), and zero or a positive setting passes through
// unchanged.
TEST(AssetWMI, NegativeTimeOutMeansNoLimit) {
    const struct {
        int32_t configured;
        uint32_t seconds;
    } cases[] = {{-1, 0xFFFFFFFFu}, {-30, 0xFFFFFFFFu}, {INT32_MIN, 0xFFFFFFFFu}, {0, 0}, {30, 30}, {INT32_MAX, 0x7FFFFFFFu}};
    for (const auto& c : cases) EXPECT_EQ(CQSEAssetWMI::QueryTimeOut(c.configured), c.seconds) << c.configured;
}

// Only upper-case names are expanded. An unset variable or a '%' without a closing '%' stays as
// written.
TEST(AssetFromFile, ExpandsUpperCaseReferencesOnly) {
#ifdef _WIN32
    _putenv("TMASSETVAR=val");
#else
    setenv("TMASSETVAR", "val", 1);
#endif
    EXPECT_EQ(CQSEAssetFromFile::ExpandReferences("a%TMASSETVAR%b"), "avalb");
    EXPECT_EQ(CQSEAssetFromFile::ExpandReferences("%lower%%TMASSETVAR%"), "%lower%val");
    EXPECT_EQ(CQSEAssetFromFile::ExpandReferences("%TM_UNSET_X%z"), "%TM_UNSET_X%z");
    EXPECT_EQ(CQSEAssetFromFile::ExpandReferences("a%TMASSETVAR"), "a%TMASSETVAR");
}

// The UTF-16 file is built by following each ASCII byte with a zero byte after the FF FE mark. The
// spaces after "Serial:" are dropped from the value. A missing search text or a missing file gives
// the default.
TEST(AssetFromFile, ReadsUtf8AndUtf16WithBom) {
    tmtest::TempDir dir;
    const std::string utf8 = "\xEF\xBB\xBFline one\r\nSerial:   SN-42\r\n";
    tmtest::WriteFileBytes(dir.File("a.txt"), utf8.data(), utf8.size());
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("x\r\nTag= AB12\r\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    tmtest::WriteFileBytes(dir.File("b.txt"), utf16.data(), utf16.size());
    struct Case {
        const char* file;
        const char* search;
        const char* expected;
    } cases[] = {{"a.txt", "Serial:", "SN-42"}, {"b.txt", "Tag=", "AB12"}, {"a.txt", "Nope", "DFLT"},
                 {"missing.txt", "Tag=", "DFLT"}};
    for (const Case& c : cases) {
        CAssetFieldRecord r = Record(20);
        r.m_FileName = dir.File(c.file);
        r.m_SearchText = c.search;
        EXPECT_EQ(CQSEAssetFromFile(r).GetValue(), c.expected) << c.file << " " << c.search;
    }
}

// The file name, the search text and the value are text of the active code
// page: a folder and a search text with an umlaut still find the line.
TEST(AssetFromFile, NamesAndSearchTextInTheActiveCodePage) {
    tmtest::TempDir dir;
    const std::filesystem::path folder = dir.Path() / std::filesystem::path(u8"d\u00FC");
    std::filesystem::create_directories(folder);
    {
        std::ofstream out(folder / "owner.txt", std::ios::binary);
        out << "\xEF\xBB\xBFName: x\r\nGr\xC3\xBC\xC3\x9F" "e: M\xC3\xBCller\r\n";
    }
    const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));
    const std::string ansiFolder = dir.Path().string() + sep + WideToAnsi(L"d\u00FC");
    const std::u8string utf8Folder = folder.u8string();
    // Stops the test if the active code page cannot carry the folder name back to the same UTF-8
    // path.
    ASSERT_EQ(AnsiToUtf8(ansiFolder), std::string(utf8Folder.begin(), utf8Folder.end()));
    struct Case {
        std::string file;
        std::string search;
        std::string expected;
    } cases[] = {
        {ansiFolder + sep + "owner.txt", WideToAnsi(L"Gr\u00FC\u00DF" L"e:"), WideToAnsi(L"M\u00FCller")},
        {ansiFolder + sep + "owner.txt", "Name:", "x"},
        {dir.Path().string() + sep + "owner.txt", "Name:", "DFLT"},
    };
    for (const Case& c : cases) {
        CAssetFieldRecord r = Record(20);
        r.m_FileName = c.file;
        r.m_SearchText = c.search;
        EXPECT_EQ(CQSEAssetFromFile(r).GetValue(), c.expected) << c.search;
    }
}

// A value file saved as "ANSI", with no byte-order mark: the value and the
// search text before it are in the active code page.
TEST(AssetFromFile, AnUnmarkedFileIsInTheActiveCodePage) {
    const tmtest::CodePageName* name = tmtest::ActiveCodePageName();
    // Without a known name for the active code page, the file below could not be written in that
    // code page.
    ASSERT_NE(name, nullptr) << "no name for code page " << GetActiveCodePage() << ", or not the one asked for";
    tmtest::TempDir dir;
    // Written without a byte-order mark, so the reader must take the bytes as the active code
    // page.
    const std::string text = "Owner: x\r\n" + name->bytes + ": " + name->bytes + "\r\n";
    tmtest::WriteFileBytes(dir.File("owner.txt"), text.data(), text.size());
    CAssetFieldRecord r = Record(20);
    r.m_FileName = dir.File("owner.txt");
    r.m_SearchText = name->bytes + ":";
    EXPECT_EQ(CQSEAssetFromFile(r).GetValue(), name->bytes) << "code page " << name->codePage;
}

// The definitions are loaded only when the global table is still empty, so it persists across
// tests. Each fixture then adds four instances whose mounted-to texts are "", "C:", "bad-C:" and
// "D:\data", in that order.
struct DerivedFields : ::testing::Test {
    void SetUp() override {
        if (g_HwDefinitions.GetAll().GetCount() == 0) {
            ASSERT_TRUE(
                CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
        }
        for (const char* drive : {"", "C:", "bad-C:", "D:\\data"}) {
            std::unique_ptr<CHwIndex> index = store.NewInstance(kIdMountPointVolumeMedia, nullptr);
            store.AddEnum(kIdMountPointVolumeMedia, index.get(), 1);
            store.AddString(kIdMountPointMountedTo, index.get(), drive);
        }
    }
    CHwRoot store;
};

// With MinLength 3, "" and "C:" are too short and "*bad*" rejects "bad-C:", which leaves
// "D:\data". With MinLength 50 nothing qualifies, so the default is returned.
TEST_F(DerivedFields, SequenceSkipsShortAndIgnoredValues) {
    CAssetFieldRecord r = Record(20);
    r.m_HwIds = {0, kIdMountPointMountedTo};
    r.m_MinLength = 3;
    r.m_Ignore = "*bad*";
    EXPECT_EQ(CQSEAssetSequence(r).GetDerivedValue(store), "D:\\data");
    r.m_MinLength = 50;
    EXPECT_EQ(CQSEAssetSequence(r).GetDerivedValue(store), "DFLT");
}

// %1 takes the first non-empty mounted-to text "C:", %2 comes from id 0 and fills in empty, and
// "%x%" is no placeholder, so it stays. With MaxWidth 2 the result is cut to "C:".
TEST_F(DerivedFields, TemplateFillsFirstNonEmptyValues) {
    CAssetFieldRecord r = Record(40);
    r.m_Template = "%1-%2%x%";
    r.m_TemplateIds[0] = kIdMountPointMountedTo;
    r.m_TemplateIds[1] = 0;
    EXPECT_EQ(CQSEAssetConcat(r).GetDerivedValue(store), "C:-%x%");
    r.m_MaxWidth = 2;
    EXPECT_EQ(CQSEAssetConcat(r).GetDerivedValue(store), "C:");
}

// Place 1 picks the second of the two ids. Place 2 lies past the end, so no id is selected and the
// derived value is empty rather than the default.
TEST_F(DerivedFields, OSScanPlaceOutsideListGivesDefault) {
    CAssetFieldRecord r = Record(20);
    r.m_HwIds = {kIdAssetTag, kIdMountPointMountedTo};
    r.m_UnixPlaces[CQSEAssetOSScan::kWindowsPlace] = 1;
    EXPECT_EQ(CQSEAssetOSScan(r).GetSelectedHwId(), kIdMountPointMountedTo);
    r.m_UnixPlaces[CQSEAssetOSScan::kWindowsPlace] = 2;
    EXPECT_EQ(CQSEAssetOSScan(r).GetSelectedHwId(), -1);
    EXPECT_EQ(CQSEAssetOSScan(r).GetDerivedValue(store), "");
}

// A caption that only repeats the definition's own caption is neither kept
// nor written back; any other caption is an asset text and is written.
TEST_F(DerivedFields, CaptionEqualToTheDefinitionsIsNotWrittenBack) {
    // A caption that is empty or equals the definition's own caption gets kNoText. Any other
    // caption is written and registered in the asset-text range, and that id reads back as the
    // caption.
    const std::string own = g_HwDefinitions.Strings().GetString(kIdAssetTag);
    ASSERT_FALSE(own.empty());
    struct Case {
        std::string caption;
        bool written;
    } cases[] = {{own, false}, {"", false}, {"Inventory number", true}};
    for (const Case& c : cases) {
        CAssetFieldRecord r = Record(20);
        r.m_Kind = CAssetFieldRecord::kEnvironment;
        r.m_StdId = kIdAssetTag;
        r.m_Caption = c.caption;
        CTypedElementWriter writer;
        r.WriteConfig(writer);
        const bool written = writer.GetText().find("<cfgAssetFieldCaption ") != std::string::npos;
        EXPECT_EQ(written, c.written) << c.caption;
        const int32_t id = CreateAssetObject(r)->GetCaptionId();
        if (!c.written) {
            EXPECT_EQ(id, CStringRepository::kNoText) << c.caption;
            continue;
        }
        EXPECT_NE(writer.GetText().find(">" + c.caption + "<"), std::string::npos) << writer.GetText();
        EXPECT_EQ(id, g_HwDefinitions.Strings().FindId(CStringRepository::kRangeAssetTexts, c.caption));
        EXPECT_EQ(g_HwDefinitions.Strings().GetString(id), c.caption);
    }
}

// The derived field is listed first, yet its template reads id 0x10AE, which the direct field
// stores. "tag-xxxx" therefore proves that direct fields are stored before derived ones. The
// 5000-character value, allowed by width 60000, is capped at CHwRoot::kMaxStringLength when
// stored.
TEST_F(DerivedFields, ConstructAssetsStoresDirectThenDerived) {
    CQSEScanCmdLine cmdLine{{"tallymond"}};
    CScanConfiguration config;
    CAssetFieldRecord derived = Record(40);
    derived.m_Kind = CAssetFieldRecord::kCombined;
    derived.m_StdId = kIdAssetTag;
    derived.m_Template = "tag-%1";
    derived.m_TemplateIds[0] = 0x10AE;  // stored by the direct field below
    CAssetFieldRecord direct = Record(40, 0, {}, 0, "");
    direct.m_Kind = CAssetFieldRecord::kFileExtract;
    direct.m_StdId = 0x10AE;
    tmtest::TempDir dir;
    tmtest::WriteFileText(dir.File("f.txt"), "name=" + std::string(5000, 'x') + "\n");
    direct.m_FileName = dir.File("f.txt");
    direct.m_SearchText = "name=";
    direct.m_MaxWidth = 60000;
    config.m_AssetFields = {derived, direct};
    CScanMachine machine(cmdLine, config);
    machine.ConstructAssets();
    const std::string name = machine.GetHwRoot().GetValueText(0x10AE, nullptr);
    EXPECT_EQ(name.size(), static_cast<size_t>(CHwRoot::kMaxStringLength));
    EXPECT_EQ(machine.GetHwRoot().GetValueText(kIdAssetTag, nullptr).substr(0, 8), "tag-xxxx");
    EXPECT_TRUE(machine.HasAssetTag());
}

}  // namespace
