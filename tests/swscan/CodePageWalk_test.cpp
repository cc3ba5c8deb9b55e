// The walk over names in a double-byte code page, whose second bytes can be
// 0x5C ("\"): a folder or member named so is one name, never a path. The
// lead bytes are the code page's through the seam, on any machine.
#include <gtest/gtest.h>

#include <wx/mstream.h>

#include <set>
#include <string>
#include <vector>

#include "support/DoubleByteCodePage.h"
#include "swscan/DirScanList.h"
#include "swscan/FileIdentify.h"
#include "swscan/ListedDirSearch.h"
#include "swscan/QSEOpenDirectoryEntry.h"
#include "swscan/QSEWildCard.h"
#include "swscan/SortedPathArray.h"
#include "swscan/StoreCriterion.h"
#include "swscan/ZipBuilder.h"

using tmtest::Dir;
using tmtest::File;
using Open = CQSEOpenDirectoryEntry;

namespace {

// Code page 932: the second byte of each is 0x5C.
const std::string kHyo = "\x95\x5C";                        // 表
const std::string kSofuto = "\x83\x5C\x83\x74\x83\x67";     // ソフト
const std::string kNou = "\x94\x5C";                        // 能
// Code page 950: 功 and 許 end in 0x5C, 能 does not.
const std::string kGongNeng = "\xA5\x5C\xAF\xE0";           // 功能
const std::string kXu = "\xB3\x5C";                         // 許

struct SWalked {
    std::set<std::string> folders;  // every folder in the list
    std::set<std::string> files;    // "<folder>|<name>"
};

// Walks a volume as the scan does: every pending folder of the list is
// listed, its folders join the list, its files are taken.
SWalked WalkVolume(const std::string& root, const Open::SServices& services,
                   const CSortedPathArray* selected = nullptr) {
    CDirScanList list;
    auto rootEntry = std::make_unique<CQSEDirectoryEntry>();
    rootEntry->InitialiseRootDir(root, selected);
    list.Add(std::move(rootEntry));
    SWalked walked;
    for (int32_t i = list.FindNextPending(), guard = 0; i < list.GetCount() && guard < 1000;
         i = list.FindNextPending(), ++guard) {
        CQSEDirectoryEntry* directory = list.GetAt(i);
        Open open(directory, services);
        for (int step = 0; step < 1000; ++step) {
            int32_t kind = -1;
            bool filtered = false;
            open.IsMore(kind, filtered);
            if (kind == Open::kKindEnd) break;
            if (filtered) continue;
            if (kind == Open::kKindDirectory) {
                auto entry = open.NewDirectoryEntry();
                bool inserted = false;
                list.FindOrAdd(entry, inserted);
            } else if (kind == Open::kKindFile) {
                walked.files.insert(directory->GetFullPath() + "|" + open.GetName());
            }
        }
    }
    for (int32_t i = 0; i < list.GetCount(); ++i) walked.folders.insert(list.GetAt(i)->GetFullPath());
    return walked;
}

struct SCodePage {
    const char* name;
    LeadByteTest leadBytes;
    std::string first, second, nested;  // folder names, the first two ending in 0x5C
};

void PrintTo(const SCodePage& codePage, std::ostream* os) { *os << codePage.name; }

const SCodePage kCodePages[] = {
    {"932", tmtest::IsLeadByte932, kHyo, kSofuto, kNou},
    {"950", tmtest::IsLeadByte936, kGongNeng.substr(0, 2), kXu, kGongNeng},
};

class CodePageWalk : public ::testing::TestWithParam<SCodePage> {
protected:
    CodePageWalk() : m_LeadBytes(GetParam().leadBytes) {
        const SCodePage& cp = GetParam();
        m_First = m_Top + "\\" + cp.first;
        m_Second = m_Top + "\\" + cp.second;
        m_Nested = m_Second + "\\" + cp.nested;
        m_Data = m_Top + "\\data";
        m_Factory.listings["C:\\*"] = {Dir("Program Files")};
        m_Factory.listings[m_Top + "\\*"] = {Dir(cp.first), Dir(cp.second), Dir("data"), File("top.exe")};
        m_Factory.listings[m_First + "\\*"] = {File("phtool.exe")};
        m_Factory.listings[m_Second + "\\*"] = {Dir(cp.nested), File("pstool.exe")};
        m_Factory.listings[m_Nested + "\\*"] = {File("x.exe")};
        m_Factory.listings[m_Data + "\\*"] = {File("petool.exe")};
        m_Services.createDirSearch = m_Factory.Make();
        m_Services.storeByDefault = true;
    }

    tmtest::ScopedLeadBytes m_LeadBytes;
    const std::string m_Top = "C:\\Program Files";
    std::string m_First, m_Second, m_Nested, m_Data;
    tmtest::SListingFactory m_Factory;
    Open::SServices m_Services;
};

TEST_P(CodePageWalk, EveryFolderIsListedUnderItsPathAndEveryFileFound) {
    const SWalked walked = WalkVolume("C:", m_Services);
    EXPECT_EQ(walked.folders, (std::set<std::string>{"C:\\", m_Top, m_First, m_Second, m_Nested, m_Data}));
    EXPECT_EQ(walked.files, (std::set<std::string>{m_Top + "|top.exe", m_First + "|phtool.exe",
                                                   m_Second + "|pstool.exe", m_Nested + "|x.exe",
                                                   m_Data + "|petool.exe"}));
}

// The folders "-paths:" names, written with and without a closing separator.
TEST_P(CodePageWalk, IncludedFoldersAreWalkedWholeAndNothingElse) {
    CSortedPathArray selected;
    selected.Add(m_First);
    selected.Add(m_Nested + "\\");
    const SWalked walked = WalkVolume("C:", m_Services, &selected);
    EXPECT_EQ(walked.files, (std::set<std::string>{m_First + "|phtool.exe", m_Nested + "|x.exe"}));
    EXPECT_EQ(walked.folders.count(m_Data), 0u);
}

// An excluded folder takes its subfolders with it, and only them.
TEST_P(CodePageWalk, AnExcludedFolderLeavesItsSiblingsInTheWalk) {
    CStoreCriteriaFlags flags;
    flags.SetBit(CStoreCriterion::kDirectoryName);
    flags.SetBit(CStoreCriterion::kSubdirectories);
    CStoreCriteria::List criteria;
    criteria.push_back(std::make_unique<CStoreCriterion>(false, false, flags, "", m_Second, false));
    m_Services.storeCriteria = &criteria;
    const SWalked walked = WalkVolume("C:", m_Services);
    EXPECT_EQ(walked.files, (std::set<std::string>{m_Top + "|top.exe", m_First + "|phtool.exe",
                                                   m_Data + "|petool.exe"}));
    EXPECT_EQ(walked.folders.count(m_Second), 0u);
    EXPECT_EQ(walked.folders.count(m_Nested), 0u);
}

INSTANTIATE_TEST_SUITE_P(CodePages, CodePageWalk, ::testing::ValuesIn(kCodePages),
                         [](const ::testing::TestParamInfo<SCodePage>& info) { return std::string(info.param.name); });

// The selected list compares by characters: 表's second byte is no closing
// separator, and ソ is not on the way to ソフト.
TEST(CodePageSelectedList, MatchesReadNamesByCharacters) {
    tmtest::ScopedLeadBytes cp932(tmtest::IsLeadByte932);
    const std::string so = "\x83\x5C";  // ソ
    CSortedPathArray selected;
    selected.Add("C:\\P\\" + kHyo);
    selected.Add("C:\\Q\\" + kSofuto + "\\");
    EXPECT_EQ(selected.GetPaths(), (std::vector<std::string>{"C:\\P\\" + kHyo, "C:\\Q\\" + kSofuto}));
    const struct {
        std::string path;
        uint32_t match;
    } cases[] = {
        {"C:\\P\\" + kHyo, CSortedPathArray::kExact},
        {"C:\\P\\" + kHyo + "\\", CSortedPathArray::kExact},
        {"C:\\P", CSortedPathArray::kOnTheWay},
        {"C:\\Q\\" + so, CSortedPathArray::kNoMatch},
        {"C:\\Q\\" + kSofuto, CSortedPathArray::kExact},
        {"C:\\Q\\" + kSofuto + "\\x", CSortedPathArray::kNoMatch},
    };
    for (const auto& c : cases) EXPECT_EQ(selected.Match(c.path), c.match) << c.path;
}

// A pattern's 0x5C second byte escapes nothing: the star after 表 stays one.
TEST(CodePageWildCard, ASecondByteIsNoEscape) {
    tmtest::ScopedLeadBytes cp932(tmtest::IsLeadByte932);
    const std::string shown = kHyo + "\x8E\xA6";  // 表示
    const CQSEWildCard pattern(kHyo + "*.exe");
    EXPECT_EQ(pattern.GetMode(), CQSEWildCard::kModeWildcard);
    EXPECT_TRUE(pattern.VMatch(shown + ".exe"));
    EXPECT_TRUE(pattern.VMatch(kHyo + ".EXE"));
    EXPECT_FALSE(pattern.VMatch(kSofuto + ".exe"));
}

// Members named in the code page, with "/" as zip writes it or with "\" as
// old Windows archivers did: each is recorded under its whole name in its
// folder inside the archive.
TEST(CodePageArchive, MembersAreListedUnderTheirWholeNames) {
    tmtest::ScopedLeadBytes cp932(tmtest::IsLeadByte932);
    const tmtest::Bytes zip = tmtest::MakeZip({{kSofuto + "/" + kHyo + "/x.exe", 1, 1, 1},
                                               {kSofuto + ".exe", 1, 1, 1},
                                               {"dir/" + kHyo, 1, 1, 1},
                                               {kNou + "\\y.dll", 1, 1, 1}});
    const std::string folder = "C:\\" + kHyo;
    const std::string archive = folder + "\\" + kSofuto + ".zip";
    Open::SServices services;
    services.storeByDefault = true;
    std::vector<std::string> opened;
    services.openArchiveFile = [&](const std::string& path) -> std::unique_ptr<wxInputStream> {
        opened.push_back(path);
        return std::make_unique<wxMemoryInputStream>(zip.b.data(), zip.size());
    };
    CQSEDirectoryEntry root;
    root.InitialiseRootDir("C:");
    CQSEDirectoryEntry parent;
    parent.Init("C:", root.GetPathNode(), kHyo, "", "", -1, CffAttribFlags(), 0, 0);
    CffAttribFlags attributes;
    attributes.SetBit(kAttrHoldsArchive);
    CQSEDirectoryEntry entry;
    entry.Init("C:", parent.GetPathNode(), kSofuto + ".zip", "", "", -1, attributes, kArcPkZip2, 0);
    ASSERT_EQ(entry.GetFullPath(), archive);

    std::set<std::string> records;
    std::set<std::string> memberFolders;
    {
        Open open(&entry, services);
        for (int guard = 0; guard < 100; ++guard) {
            int32_t kind = -1;
            bool filtered = false;
            open.IsMore(kind, filtered);
            if (kind == Open::kKindEnd) break;
            if (kind == Open::kKindMemberDirectory) continue;
            if (kind == Open::kKindMemberWithPath) open.SelectMemberDirectory();
            auto record = open.NewMemberRecord();
            if (!record) continue;
            records.insert(open.GetRecordDirectory()->GetFullPath() + "|" + record->GetName());
            open.AddRecord(std::move(record));
        }
        open.FinishListing();
        wxMemoryOutputStream out;
        std::vector<std::unique_ptr<CQSEDirectoryEntry>> added;
        open.WriteRecords(
            [&](std::unique_ptr<CQSEDirectoryEntry> e) {
                memberFolders.insert(e->GetFullPath());
                added.push_back(std::move(e));
            },
            out);
    }
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.front(), archive);
    EXPECT_EQ(records, (std::set<std::string>{archive + "\\" + kSofuto + "\\" + kHyo + "|x.exe",
                                              archive + "|" + kSofuto + ".exe", archive + "\\dir|" + kHyo,
                                              archive + "\\" + kNou + "|y.dll"}));
    EXPECT_EQ(memberFolders, (std::set<std::string>{archive + "\\" + kSofuto + "\\" + kHyo, archive + "\\dir",
                                                    archive + "\\" + kNou}));
}

}  // namespace
