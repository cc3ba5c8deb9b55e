/*
 * Feeds definition text through tmtest::HwModel and checks what CDataFile builds from it:
 * definitions, shared and inline enumeration lists, strings, parent links and sequences.
 * Well-formed input is checked through the model's contents. Bad input goes through a fixture that
 * starts a ScanLogger before each test and reads its buffered text, so each test asserts both the
 * logged line number and which definitions survived. Fatal lines make the load report failure but
 * keep what came before them, while bad list lines are skipped and unknown data types only draw a
 * warning.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "HwFixture.h"
#include "core/HwBaseDefinition.h"
#include "core/HwEnum.h"
#include "core/HwEnumList.h"
#include "core/HwSequence.h"
#include "core/HwShell.h"
#include "core/ScanLogger.h"
#include "support/TestSupport.h"

namespace {

using tmtest::HwModel;

// Returns the enumeration list of definition id, or null when the id is unknown or its definition
// is not a CHwEnum; the dynamic_cast keeps other kinds from being read as enums.
const CHwEnumList* ListOf(const HwModel& m, int32_t id) {
    auto* e = dynamic_cast<const CHwEnum*>(m.defs.FindDefinition(id));
    return e ? e->GetEnumList() : nullptr;
}

TEST(DataFileTest, LoadsEveryKind) {
    HwModel m(tmtest::kSmallDefinitions);
    ASSERT_TRUE(m.loaded);
    EXPECT_EQ(m.defs.GetVersion(), "94");
    EXPECT_EQ(m.defs.GetAll().GetCount(), 18);
    EXPECT_EQ(m.defs.GetEnumListCount(), 3);  // two shared, one inline
    const CHwEnumList* buses = m.defs.FindEnumList(0xC00003);
    ASSERT_NE(buses, nullptr);
    // Definition 0x1012 refers to the shared list itself, so the two pointers compare equal.
    EXPECT_EQ(ListOf(m, 0x1012), buses);
    EXPECT_EQ(buses->GetValues(), nullptr);  // 0, 1, 2 need no values
    EXPECT_EQ(m.strings.GetString(0xC00003), "Buses");
    EXPECT_EQ(m.strings.GetString(NameIdOf(0xC00003)), "");  // lists keep no name
    const CHwEnumList* gaps = m.defs.FindEnumList(0xC00004);
    // This list's values do not run 0, 1, 2, so it keeps them in a separate collection; its third
    // value is 0x10.
    ASSERT_NE(gaps->GetValues(), nullptr);
    EXPECT_EQ(gaps->GetValues()->GetCount(), 3);
    EXPECT_EQ(gaps->GetValueAt(2), 0x10);
    const CHwEnumList* features = ListOf(m, 0x1005);
    ASSERT_NE(features, nullptr);
    // An inline list takes the id of the definition that holds it.
    EXPECT_EQ(features->GetListId(), 0x1005);
    EXPECT_EQ(features->GetValueType(), 8);
    EXPECT_EQ(m.defs.FindDefinition(0x1005)->VGetDataType(), 8);
    EXPECT_EQ(m.defs.FindDefinition(0x1012)->VGetDataType(), 6);
    EXPECT_TRUE(m.defs.FindDefinition(0x1000)->VIsRepeating());
    EXPECT_FALSE(m.defs.FindDefinition(0x1010)->VIsRepeating());
    auto* seq = dynamic_cast<const CHwSequence*>(m.defs.FindDefinition(0x1040));
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(seq->GetMinimumLength(), 1);
    EXPECT_EQ(m.strings.GetString(seq->GetExcludedTextId()), "0;00");
    EXPECT_EQ(seq->VGetComponents()->GetCount(), 3);
}

// Each case builds a one-line shared list and checks whether it keeps an explicit value
// collection: values 0, 1, 2 in order need none, but a start other than 0, a gap or a negative
// value does. The leading-zero and 0x forms in the fifth case still count as 0, 1, 2, and an empty
// entry list needs none.
TEST(DataFileTest, ListValueCollections) {
    struct Case {
        const char* entries;
        bool hasValues;
    };
    const Case cases[] = {
        {"0=\"a\"|1=\"b\"", false},
        {"1=\"a\"|2=\"b\"", true},
        {"0=\"a\"|2=\"b\"", true},
        {"-1=\"none\"|0=\"a\"", true},
        {"00=\"a\"|0x1=\"b\"|02=\"c\"", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // Only the entries differ between cases; the list header and the closing newline stay the
        // same.
        HwModel m(std::string("13,C00001,0,\"enumX\",\"X\",") + c.entries + "\n");
        ASSERT_TRUE(m.loaded) << c.entries;
        const CHwEnumList* list = m.defs.FindEnumList(0xC00001);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetValues() != nullptr, c.hasValues) << c.entries;
    }
}

TEST(DataFileTest, QuotingAndContinuations) {
    // Quoted fields may hold commas and doubled quotes, &quot; turns into a quote, and a trailing
    // backslash continues the logical line across either CRLF or LF.
    HwModel m(
        "4,1000,0,\"hwA\",\"Disks, tapes and \"\"more\"\"\",0\r\n"
        "5,1001,1000,\"hwB\",\"The &quot;B&quot; value\",0,\"string\"\r\n"
        "6,1002,1000,\"hwC\",\"C\",0,\\\r\n"
        "0=\"x, y\"|\\\r\n"
        "1=\"z\"\r\n"
        "\r\n"
        "5,1003,1000,\"hwD\",\"D\",0,\\\n"
        "\n"
        "5,1004,1000,\"hwE\",\"E\",0,\"int\"\\\n");
    ASSERT_TRUE(m.loaded);
    // Doubled quotes are kept as two characters, not collapsed into one.
    EXPECT_EQ(m.strings.GetString(0x1000), "Disks, tapes and \"\"more\"\"");
    EXPECT_EQ(m.strings.GetString(0x1001), "The \"B\" value");
    const CHwEnumList* list = ListOf(m, 0x1002);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 2);
    // The comma inside the quoted entry stays in the text and does not split the list.
    EXPECT_EQ(list->TextAt(0), "x, y");
    // An empty line ends a continued line; one left open at the end is lost.
    ASSERT_NE(m.defs.FindDefinition(0x1003), nullptr);
    // hwD's continuation is ended by the empty line with no type field after it, so its data type
    // reads 0.
    EXPECT_EQ(m.defs.FindDefinition(0x1003)->VGetDataType(), 0);
    EXPECT_EQ(m.defs.FindDefinition(0x1004), nullptr);
}

TEST(DataFileTest, LineEndingsAndByteOrderMark) {
    for (const char* eol : {"\r\n", "\n", "\r"}) {
        // The byte order mark is skipped, and each of CRLF, LF and a lone CR ends a line; the
        // doubled eol leaves a blank last line.
        HwModel m(std::string("\xEF\xBB\xBF") + "2,\"7\"" + eol + "4,1000,0,\"hwA\",\"A\",1" + eol + eol);
        ASSERT_TRUE(m.loaded);
        EXPECT_EQ(m.defs.GetVersion(), "7");
        EXPECT_NE(m.defs.FindDefinition(0x1000), nullptr);
    }
}

TEST(DataFileTest, IdsAreUnsignedHex) {
    // Ids are read as unsigned hex: the parent FFFFFFFF matches no definition, so hwA gets no
    // parent, and 80001000 is stored and found through its int32_t bit pattern.
    HwModel m("4,1000,FFFFFFFF,\"hwA\",\"A\",1\n5,1001,1000,\"hwB\",\"B\",0,\"int\"\n"
              "4,80001000,0,\"hwHigh\",\"High\",0\n");
    ASSERT_TRUE(m.loaded);
    EXPECT_EQ(m.defs.FindDefinition(0x1000)->GetParent(), nullptr);
    EXPECT_EQ(m.defs.FindDefinition(0x1001)->GetParent()->GetId(), 0x1000);
    const CHwBaseDefinition* high = m.defs.FindDefinition(static_cast<int32_t>(0x80001000u));
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(high->GetParent(), nullptr);
}

TEST(DataFileTest, RepeatedIdKeepsFirstTexts) {
    // Both lines become definitions, but lookup by id 0x1000 returns the first one.
    HwModel m("4,1000,0,\"hwA\",\"A\",1\n4,1000,0,\"hwB\",\"B\",0\n");
    ASSERT_TRUE(m.loaded);
    EXPECT_EQ(m.defs.GetAll().GetCount(), 2);
    EXPECT_EQ(m.defs.FindDefinition(0x1000)->VGetName(), "hwA");
}

// SetUp gives the logger a temporary file as its console and keeps the logger so Logged can read
// its buffer; TearDown stops logging before closing that file, so the logger is never left holding
// a closed file.
class DataFileErrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Console = tmpfile();
        m_Logger = StartLogging(false, m_Console);
    }
    void TearDown() override {
        StopLogging();
        fclose(m_Console);
    }
    std::string Logged() const { return m_Logger->BufferedText(); }
    FILE* m_Console = nullptr;
    CScanLogger* m_Logger = nullptr;
};

TEST_F(DataFileErrorTest, FatalLinesStopTheLoadWithTheirLineNumber) {
    struct Case {
        std::string text;
        const char* message;
    };
    const std::string good = "2,\"1\"\n4,1000,0,\"hwA\",\"A\",1\n";
    const Case cases[] = {
        {good + "3,1001,1000,\"hwB\",\"B\"\n", "line 3: unknown definition kind 3"},
        {good + "\n12,1001,1000,\"hwB\",\"B\"\n", "line 4: unknown definition kind 12"},
        {good + "   \n", "line 3: unknown definition kind 0"},
        {good + "kind,1001\n", "line 3: unknown definition kind 0"},
        {good + "5,xyz,1000,\"hwB\",\"B\",0,\"int\"\n", "line 3: bad id \"xyz\""},
        {good + "5,1001,,\"hwB\",\"B\",0,\"int\"\n", "line 3: bad parent id \"\""},
        {good + "5,1001,1000,\"hwB\",\"" + std::string(CDataFile::kMaxLineLength, 'x') + "\"\n",
         "line 3: logical line longer than 40959 characters"},
    };
    for (const Case& c : cases) {
        HwModel m(c.text);
        EXPECT_FALSE(m.loaded);
        EXPECT_NE(Logged().find(c.message), std::string::npos) << c.message << "\n" << Logged();
        EXPECT_NE(m.defs.FindDefinition(0x1000), nullptr);  // what was read stays
        EXPECT_EQ(m.defs.FindDefinition(0x1001), nullptr);
    }
}

TEST_F(DataFileErrorTest, BadListsSkipTheirLine) {
    // Each bad list line is dropped alone: repeated or descending values, a $ reference to C00001,
    // whose own line was dropped, and an entry without a quoted text after the value. Loading goes
    // on, so hwE is kept and the load succeeds.
    HwModel m("13,C00001,0,\"enumA\",\"A\",0=\"a\"|0=\"b\"\n"
              "4,1000,0,\"hwA\",\"A\",1\n"
              "6,1001,1000,\"hwB\",\"B\",0,$C00001\n"
              "6,1002,1000,\"hwC\",\"C\",0,2=\"x\"|1=\"y\"\n"
              "7,1003,1000,\"hwD\",\"D\",0,1\"x\"\n"
              "5,1004,1000,\"hwE\",\"E\",0,\"int\"\n");
    EXPECT_TRUE(m.loaded);
    EXPECT_EQ(m.defs.FindEnumList(0xC00001), nullptr);
    EXPECT_EQ(m.defs.FindDefinition(0x1001), nullptr);
    EXPECT_EQ(m.defs.FindDefinition(0x1002), nullptr);
    EXPECT_EQ(m.defs.FindDefinition(0x1003), nullptr);
    EXPECT_NE(m.defs.FindDefinition(0x1004), nullptr);
    const std::string log = Logged();
    EXPECT_NE(log.find("line 1: list values not in ascending order"), std::string::npos) << log;
    EXPECT_NE(log.find("line 3: unknown enumeration list \"$C00001\""), std::string::npos) << log;
    EXPECT_NE(log.find("line 4: list values not in ascending order"), std::string::npos) << log;
    EXPECT_NE(log.find("line 5: malformed list entry"), std::string::npos) << log;
}

TEST_F(DataFileErrorTest, UnknownDataTypeIsKeptWithAWarning) {
    // A known type such as "int" logs nothing for its line, while an unrecognized name, even an
    // empty one, keeps the definition and logs a warning naming the line.
    HwModel m("4,1000,0,\"hwA\",\"A\",1\n"
              "5,1001,1000,\"hwB\",\"B\",0,\"int\"\n"
              "5,1002,1000,\"hwC\",\"C\",0,\"inx\"\n"
              "5,1003,1000,\"hwD\",\"D\",0,\"\"\n");
    EXPECT_TRUE(m.loaded);
    EXPECT_NE(m.defs.FindDefinition(0x1002), nullptr);
    const std::string log = Logged();
    EXPECT_EQ(log.find("line 2"), std::string::npos) << log;
    EXPECT_NE(log.find("Warning: CDataFile::ReadHwDefinitions: "), std::string::npos) << log;
    EXPECT_NE(log.find("line 3: unknown data type \"inx\"; the attribute keeps no values"), std::string::npos) << log;
    EXPECT_NE(log.find("line 4: unknown data type \"\""), std::string::npos) << log;
}

// A missing file fails and logs "cannot open"; the same definitions object then loads the small
// definition text and holds exactly its 18 definitions.
TEST_F(DataFileErrorTest, MissingFile) {
    tmtest::TempDir dir;
    CStringRepository strings;
    CHwDefinitions defs(strings);
    EXPECT_FALSE(CDataFile(defs).ReadHwDefinitions(dir.File("absent.txt")));
    EXPECT_NE(Logged().find("cannot open"), std::string::npos);
    tmtest::WriteFileText(dir.File("vscandef.txt"), tmtest::kSmallDefinitions);
    EXPECT_TRUE(CDataFile(defs).ReadHwDefinitions(dir.File("vscandef.txt")));
    EXPECT_EQ(defs.GetAll().GetCount(), 18);
}

}  // namespace
