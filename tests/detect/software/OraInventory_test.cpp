/*
 * Tests how Oracle installations are found, read and stored. A COraPathFinder asks a callback for
 * the central inventory folder and takes home locations from its inventory.xml. A COraDetect reads
 * each home's comps.xml into top-level and installed components, and then reads their file lists.
 * A COraHwSerializer stores all of this as application instances. Tests write XML into the
 * fixture's temporary folder, then call DetectApplications, DetectFileData and Serialize in that
 * order. Warnings are captured so that each test can check which lines were logged and how many.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/ScanLogger.h"
#include "detect/software/OraInventory.h"
#include "detect/software/XmlTree.h"
#include "OraFixture.h"

namespace {

// Puts the given elements inside HOME_LIST and adds one more HOME after that list. That extra
// location never appears in any expected result, which shows that only HOME_LIST children count as
// homes. An empty vector gives an empty HOME_LIST.
std::string InventoryXml(const std::vector<std::string>& homes) {
    std::string xml = "<?xml version=\"1.0\"?>\n<INVENTORY><VERSION_INFO/><HOME_LIST>\n";
    for (const std::string& h : homes) xml += h + "\n";
    return xml + "</HOME_LIST>\n<HOME LOC=\"C:\\outside\\list\"/></INVENTORY>\n";
}

// A comps.xml with that many top-level and installed components; installed
// component i keeps its file list in "files<i>/".
std::string CompsXml(size_t topLevel, size_t installed) {
    // Top-level components are named t0, t1, … with the name "Top i", and installed ones are named
    // c0, c1, …. Counts are exact, so a bound test can work out how many components each home
    // holds, for example CompsXml(3, 4) gives 7.
    std::string xml = "<PRD_LIST><TL_LIST>";
    for (size_t i = 0; i < topLevel; ++i)
        xml += "<COMP NAME=\"t" + std::to_string(i) + "\"><EXT_NAME>Top " + std::to_string(i) + "</EXT_NAME></COMP>";
    xml += "</TL_LIST><COMP_LIST>";
    for (size_t i = 0; i < installed; ++i)
        xml += "<COMP NAME=\"c" + std::to_string(i) + "\" XML_INV_LOC=\"files" + std::to_string(i) +
               "/\"><EXT_NAME>Top 0 Patch</EXT_NAME></COMP>";
    return xml + "</COMP_LIST></PRD_LIST>";
}

// Warnings and debug lines of one test.
class CLogCapture {
public:
    // Logging is raised to debug before it starts buffering, so warnings and debug lines issued
    // while this object lives can be read through Text. The destructor stops logging and switches
    // it off again, so one test's lines never reach the next. Construct it after setup writes
    // whose log lines do not matter.
    CLogCapture() {
        SetLogLevel(kScanLogDebug);
        m_Logger = StartLogging(false);
    }
    ~CLogCapture() {
        StopLogging();
        SetLogLevel(kScanLogOff);
    }
    std::string Text() const { return m_Logger->BufferedText(); }

private:
    // Returned by StartLogging. It is only used while logging runs, that is, between construction
    // and destruction.
    CScanLogger* m_Logger;
};

class OraInventory : public OraTest {
protected:
    // A central inventory listing these homes; the finder reads it.
    COraPathFinder Finder(const std::vector<std::string>& homeElements) {
        Write("oraInventory/ContentsXML/inventory.xml", InventoryXml(homeElements));
        const std::string inventory = (m_Dir.Path() / "oraInventory").string();
        return COraPathFinder([this, inventory](const std::string& key) {
            m_Keys.push_back(key);
            return inventory;
        });
    }
    // Writes comps.xml at <name>/inventory/ContentsXML and returns the folder path, which
    // inventory HOME elements then use as LOC.
    std::string Home(const std::string& name, const std::string& comps) {
        const std::string home = Folder(name);
        Write(name + "/inventory/ContentsXML/comps.xml", comps);
        return home;
    }
    // Each registry key the finder asked for, in order. Tests use it to count lookups.
    std::vector<std::string> m_Keys;
};

// A HOME without LOC and a comment are skipped. The LOC text is kept as written, including the
// space in "home 2", and the list order is kept.
TEST_F(OraInventory, HomesAreTheLocOfEachHomeListChild) {
    COraPathFinder finder = Finder({"<HOME NAME=\"a\" LOC=\"C:\\app\\db1\" TYPE=\"O\" IDX=\"1\"/>",
                                    "<HOME NAME=\"no-loc\" IDX=\"2\"/>", "<!-- c -->",
                                    "<HOME NAME=\"b\" LOC=\"D:\\ora\\home 2\"><REFHOMELIST/></HOME>"});
    const std::vector<std::string> expected = {"C:\\app\\db1", "D:\\ora\\home 2"};
    EXPECT_EQ(finder.FindOracleHomes(), expected);
    // The finder asks for exactly this key, and asks only once.
    EXPECT_EQ(m_Keys, std::vector<std::string>{"HKEY_LOCAL_MACHINE\\Software\\Oracle"});
    // Found once per process: a later call reads neither registry nor file.
    std::filesystem::remove_all(m_Dir.Path() / "oraInventory");
    // The inventory is gone, yet the same list comes back and no key is asked again. So the first
    // result was kept.
    EXPECT_EQ(finder.FindOracleHomes(), expected);
    EXPECT_EQ(m_Keys.size(), 1u);
}

// No homes in three cases: the callback gives an empty string, the folder it names does not exist,
// or inventory.xml lacks its closing INVENTORY tag.
TEST_F(OraInventory, NoPointerOrNoInventoryGivesNoHomes) {
    COraPathFinder none([](const std::string&) { return std::string(); });
    EXPECT_TRUE(none.FindOracleHomes().empty());
    const std::string missing = (m_Dir.Path() / "nowhere").string();
    COraPathFinder absent([missing](const std::string&) { return missing; });
    EXPECT_TRUE(absent.FindOracleHomes().empty());
    Write("bad/ContentsXML/inventory.xml", "<INVENTORY><HOME_LIST><HOME LOC=\"C:\\x\"/></HOME_LIST>");
    const std::string bad = (m_Dir.Path() / "bad").string();
    COraPathFinder broken([bad](const std::string&) { return bad; });
    EXPECT_TRUE(broken.FindOracleHomes().empty());  // not well-formed
}

// A listed home whose folder does not exist is dropped. Reading must also finish within 5 seconds.
TEST_F(OraInventory, ComponentsAndInstallationTypes) {
    const std::string home = Home("db", kCompsXml);
    COraPathFinder finder = Finder({"<HOME LOC=\"" + home + "\"/>", "<HOME LOC=\"" + home + "-missing\"/>"});
    COraDetect detect(finder);
    const auto start = std::chrono::steady_clock::now();
    detect.DetectApplications();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_EQ(detect.GetHomes().size(), 1u);  // the missing home's folder does not exist
    const SOraHome& h = detect.GetHomes()[0];
    EXPECT_EQ(h.path, home);
    ASSERT_EQ(h.topLevel.size(), 2u);
    // The first top-level component takes the first installation type. Its install location is
    // built with forward slashes.
    EXPECT_EQ(h.topLevel[0].name, "oracle.server");
    EXPECT_EQ(h.topLevel[0].instType, "EE");  // the first installation type
    EXPECT_EQ(h.topLevel[0].instLoc, "C:/app/db/oracle.server");
    EXPECT_EQ(h.topLevel[1].extName, "");
    EXPECT_EQ(h.topLevel[1].xmlInvLoc, "Components21\\nameless\\1.0\\");

    // Pins which installed components take a top-level installation type. The padded, differently
    // cased patch name takes EE, the Tools name takes none, and an empty name matches none.
    // extName2 is expected to equal extName in every case.
    struct Case { const char* name; const char* extName; const char* version; const char* type; } cases[] = {
        {"oracle.server", "Oracle Database 11g", "11.2.0.1.0", "EE"},
        {"oracle.server.patch", "  ORACLE database 11g  Patch ", "11.2.0.4.0", "EE"},
        {"oracle.server.other", "Oracle Database 11g Tools", "2", ""},
        {"oracle.rdbms", "", "3", ""},  // an empty name matches no top-level component
        {"oracle.net", "Net Services", "", ""},
    };
    ASSERT_EQ(h.installed.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(h.installed[i].name, cases[i].name);
        EXPECT_EQ(h.installed[i].extName, cases[i].extName) << cases[i].name;
        EXPECT_EQ(h.installed[i].extName2, cases[i].extName) << cases[i].name;
        EXPECT_EQ(h.installed[i].version, cases[i].version) << cases[i].name;
        EXPECT_EQ(h.installed[i].instType, cases[i].type) << cases[i].name;
    }
    EXPECT_EQ(h.installed[0].xmlInvLoc, "Components21\\oracle.server\\11.2.0.1.0\\");
    EXPECT_EQ(h.installed[0].instLoc, "C:/app/db");
}

// Three homes are listed and two are kept. "broken" lacks its closing tags and is dropped. "empty"
// yields a home with no components. "rootlist" yields a home with no installed components, because
// its COMP_LIST is the root and not a child list.
TEST_F(OraInventory, MissingListsAndBrokenHomes) {
    const std::string empty = Home("empty", "<PRD_LIST><TL_LIST/></PRD_LIST>");
    const std::string broken = Home("broken", "<PRD_LIST><TL_LIST>");
    // A root element that is itself named like a list is no list of its own.
    const std::string rootList = Home("rootlist", "<COMP_LIST><COMP NAME=\"x\"/></COMP_LIST>");
    COraPathFinder finder = Finder({"<HOME LOC=\"" + empty + "\"/>", "<HOME LOC=\"" + broken + "\"/>",
                                    "<HOME LOC=\"" + rootList + "\"/>"});
    COraDetect detect(finder);
    detect.DetectApplications();
    ASSERT_EQ(detect.GetHomes().size(), 2u);
    EXPECT_EQ(detect.GetHomes()[0].path, empty);
    EXPECT_TRUE(detect.GetHomes()[0].topLevel.empty());
    EXPECT_TRUE(detect.GetHomes()[0].installed.empty());
    EXPECT_TRUE(detect.GetHomes()[1].installed.empty());
}

// Inventories lie in folders users can write, as tags do: one the reader
// refuses is named in a warning, not passed over in silence.
TEST_F(OraInventory, RefusedFilesArePassedOverWithAWarning) {
    const std::string broken = Home("broken", "<PRD_LIST><TL_LIST>");
    const std::string home = Home("db", kCompsXml);
    const std::string inventory = (m_Dir.Path() / "oraInventory").string();
    struct Case {
        const char* what;
        std::string inventoryXml;
        std::string refused;
        size_t homes;
    } cases[] = {
        {"comps.xml not closed", InventoryXml({"<HOME LOC=\"" + broken + "\"/>", "<HOME LOC=\"" + home + "\"/>"}),
         broken + "\\inventory\\ContentsXML\\comps.xml", 1},
        {"inventory.xml declares an entity",
         "<!DOCTYPE INVENTORY [<!ENTITY e \"x\">]><INVENTORY><HOME_LIST><HOME LOC=\"" + home +
             "\"/></HOME_LIST></INVENTORY>",
         inventory + "\\ContentsXML\\inventory.xml", 0},
        {"inventory.xml holds an internal DTD subset",
         "<!DOCTYPE INVENTORY [<!ATTLIST HOME LOC CDATA \"" + home +
             "\">]><INVENTORY><HOME_LIST><HOME/></HOME_LIST></INVENTORY>",
         inventory + "\\ContentsXML\\inventory.xml", 0},
    };
    for (const Case& c : cases) {
        COraPathFinder finder = Finder({});
        Write("oraInventory/ContentsXML/inventory.xml", c.inventoryXml);
        CLogCapture log;
        COraDetect detect(finder);
        detect.DetectApplications();
        EXPECT_EQ(detect.GetHomes().size(), c.homes) << c.what;
        const std::string text = log.Text();
        // The path is spelled with backslashes, and the message continues after "passed over: "
        // with a reason this test does not pin.
        EXPECT_NE(text.find("Warning: CXmlHelper::LoadXmlFile: " + c.refused + " passed over: "), std::string::npos)
            << c.what << "\n" << text;
        // The first and last "Warning:" are at the same place. Together with the check above, this
        // means exactly one warning was logged.
        EXPECT_EQ(text.find("Warning:"), text.rfind("Warning:")) << c.what << "\n" << text;
    }
}

// A file of exactly kMaxXmlFileSize bytes passes the check and one byte more fails. A missing path
// and a folder also fail.
TEST_F(OraInventory, FileSizeLimitIsTenMegabytes) {
    const std::string file = Write("big.xml", "");
    std::filesystem::resize_file(file, CXmlHelper::kMaxXmlFileSize);
    EXPECT_TRUE(CXmlHelper::CheckXmlFile(file));
    std::filesystem::resize_file(file, CXmlHelper::kMaxXmlFileSize + 1);
    EXPECT_FALSE(CXmlHelper::CheckXmlFile(file));
    EXPECT_FALSE(CXmlHelper::CheckXmlFile(file + ".missing"));
    EXPECT_FALSE(CXmlHelper::CheckXmlFile(m_Dir.Path().string()));  // a folder
    // A document at the limit that is one long text loads, and quickly.
    std::string xml = "<a>";
    // "<a>" is 3 bytes and "</a>" is 4, so 7 bytes less of text makes the document exactly the
    // limit. It must load within 10 seconds, with all the text in the root element.
    xml.append(CXmlHelper::kMaxXmlFileSize - 7, 'x');
    xml += "</a>";
    ASSERT_EQ(xml.size(), CXmlHelper::kMaxXmlFileSize);
    Write("full.xml", xml);
    SXmlElement root;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(CXmlHelper::LoadXmlFile((m_Dir.Path() / "full.xml").string(), root));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(root.text.size(), CXmlHelper::kMaxXmlFileSize - 7);
}

// Each level of l1..l9 holds ten references to the level below it, and l0 is 30 characters long.
// Expanded, &l9; would be 30 × 10^9 characters. The external entity names a file on disk. The home
// must be dropped quickly, with neither entity used.
TEST_F(OraInventory, EntitiesAreNeitherFetchedNorExpanded) {
    const std::string secret = Write("secret.txt", "TOPSECRET");
    std::string lol = "<!ENTITY l0 \"lollollollollollollollollollol\">";
    for (int i = 1; i < 10; ++i) {
        lol += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) lol += "&l" + std::to_string(i - 1) + ";";
        lol += "\">";
    }
    const std::string home = Home("ent", "<?xml version=\"1.0\"?>\n<!DOCTYPE PRD_LIST [<!ENTITY ext SYSTEM \"" +
                                             secret + "\">" + lol +
                                             "]>\n<PRD_LIST><COMP_LIST><COMP NAME=\"a\"><EXT_NAME>&ext;</EXT_NAME>"
                                             "</COMP><COMP NAME=\"b\"><EXT_NAME>&l9;</EXT_NAME></COMP>"
                                             "</COMP_LIST></PRD_LIST>");
    COraPathFinder finder = Finder({"<HOME LOC=\"" + home + "\"/>"});
    COraDetect detect(finder);
    const auto start = std::chrono::steady_clock::now();
    detect.DetectApplications();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(detect.GetHomes().empty());  // a file that declares entities is refused
}

// Only the children of the root's children are taken. The stray "text" inside DIR and the TOP
// child are not. %ORACLE_HOME% becomes the home, surrounding whitespace is trimmed, and doubled
// separators collapse. Component 1 has no file list and stays empty.
TEST_F(OraInventory, FileListsBecomeWindowsPathsInTheHome) {
    const std::string home = Home("db", kCompsXml);
    Write("db/inventory/Components21/oracle.server/11.2.0.1.0/fastCopyLog.xml",
          "<FILE_LIST><DIR NAME=\"bin\"><FILE>%ORACLE_HOME%//bin/oracle.exe</FILE>"
          "<FILE>  %ORACLE_HOME%/lib//x.dll\t</FILE>text</DIR><DIR><F>C:/fixed//path.txt</F></DIR>"
          "<TOP>not a grandchild</TOP></FILE_LIST>");
    COraPathFinder finder = Finder({"<HOME LOC=\"" + home + "\"/>"});
    COraDetect detect(finder);
    detect.DetectApplications();
    detect.DetectFileData();
    ASSERT_EQ(detect.GetHomes().size(), 1u);
    std::string winHome = home;  // the rewrite turns every separator into '\'
    std::replace(winHome.begin(), winHome.end(), '/', '\\');
    const std::vector<std::string> expected = {winHome + "\\bin\\oracle.exe", winHome + "\\lib\\x.dll",
                                               "C:\\fixed\\path.txt"};
    const std::vector<std::string>& got = detect.GetHomes()[0].installed[0].files;
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(detect.GetHomes()[0].installed[1].files.empty());
}

// One home listed 20,000 times under several spellings, with 8,000
// components, once made the scan read it again and again (gigabytes, no
// end in minutes): it is read once.
TEST_F(OraInventory, AHomeListedUnderManySpellingsIsReadOnce) {
    const std::string home = Home("home1", CompsXml(2, 8000));
    std::string upper = home;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string spellings[] = {home, home + "\\..\\home1", home + "\\.\\", home + "\\\\", upper};
    std::vector<std::string> elements;
    for (size_t i = 0; i < 20000; ++i)
        elements.push_back("<HOME NAME=\"h\" LOC=\"" + spellings[i % std::size(spellings)] + "\"/>");
    COraPathFinder finder = Finder(elements);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(finder.FindOracleHomes(), std::vector<std::string>{home});
    COraDetect detect(finder);
    detect.DetectApplications();
    detect.DetectFileData();
    COraHwSerializer serializer(m_Store, detect.GetHomes(), nullptr, nullptr);
    detect.Serialize(&serializer);
    const size_t instances = static_cast<size_t>(m_Store.GetInstanceCount(appid::kName));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    ASSERT_EQ(detect.GetHomes().size(), 1u);
    EXPECT_EQ(detect.GetHomes()[0].installed.size(), 8000u);
    EXPECT_EQ(instances, 8002u);
}

// One element more than kMaxOracleHomes: the first kMaxOracleHomes are kept in listing order and
// the last is dropped. The warning text pins the number 100.
TEST_F(OraInventory, HomesBeyondTheBoundArePassedOverWithALogLine) {
    std::vector<std::string> elements;
    for (size_t i = 0; i <= kMaxOracleHomes; ++i)
        elements.push_back("<HOME LOC=\"C:\\ora\\h" + std::to_string(i) + "\"/>");
    COraPathFinder finder = Finder(elements);
    CLogCapture log;
    const std::vector<std::string> homes = finder.FindOracleHomes();
    ASSERT_EQ(homes.size(), kMaxOracleHomes);
    EXPECT_EQ(homes.back(), "C:\\ora\\h" + std::to_string(kMaxOracleHomes - 1));
    EXPECT_NE(log.Text().find("Warning: COraPathFinder::FindOracleHomes: more than 100 Oracle homes"), std::string::npos)
        << log.Text();
}

// The bound is 5 components. Home "a" has 3 top-level components and 4 installed ones, so it keeps
// 3 top-level and c0 and c1, which makes 5. Home "b" is then passed over whole, and both messages
// are checked.
TEST_F(OraInventory, ComponentsStayWithinTheirBound) {
    const std::string a = Home("a", CompsXml(3, 4));
    const std::string b = Home("b", CompsXml(1, 1));
    COraPathFinder finder = Finder({"<HOME LOC=\"" + a + "\"/>", "<HOME LOC=\"" + b + "\"/>"});
    SOraBounds bounds;
    bounds.components = 5;
    COraDetect detect(finder, bounds);
    CLogCapture log;
    detect.DetectApplications();
    ASSERT_EQ(detect.GetHomes().size(), 1u);
    EXPECT_EQ(detect.GetHomes()[0].topLevel.size(), 3u);
    ASSERT_EQ(detect.GetHomes()[0].installed.size(), 2u);
    EXPECT_EQ(detect.GetHomes()[0].installed[1].name, "c1");
    EXPECT_NE(log.Text().find("Warning: COraDetect::DetectApplications: more than 5 Oracle components"),
              std::string::npos)
        << log.Text();
    EXPECT_NE(log.Text().find("5 Oracle components read, the further homes passed over"), std::string::npos);
}

// Each of the three installed components has a file list of 2 files. A file bound of 3 keeps 2, 1
// and 0. A byte bound of 1 still reads the first list whole and then stops, giving 2, 0 and 0.
TEST_F(OraInventory, FileListsStayWithinTheirBounds) {
    const std::string home = Home("db", CompsXml(0, 3));
    for (int i = 0; i < 3; ++i)
        Write("db/inventory/files" + std::to_string(i) + "/fastCopyLog.xml",
              "<L><D><F>/f" + std::to_string(i) + "a</F><F>/f" + std::to_string(i) + "b</F></D></L>");
    struct Case { uint64_t bytes; size_t files; std::vector<size_t> kept; } cases[] = {
        {1u << 20, 1000, {2, 2, 2}},
        {1u << 20, 3, {2, 1, 0}},  // the bound cuts a list
        {1, 1000, {2, 0, 0}},      // the list that crosses the byte bound is still whole
    };
    for (const Case& c : cases) {
        COraPathFinder finder = Finder({"<HOME LOC=\"" + home + "\"/>"});
        SOraBounds bounds;
        bounds.fileListBytes = c.bytes;
        bounds.files = c.files;
        COraDetect detect(finder, bounds);
        CLogCapture log;
        detect.DetectApplications();
        detect.DetectFileData();
        ASSERT_EQ(detect.GetHomes().size(), 1u);
        std::vector<size_t> kept;
        for (const SOraComponent& component : detect.GetHomes()[0].installed) kept.push_back(component.files.size());
        EXPECT_EQ(kept, c.kept) << c.bytes << " " << c.files;
        // A warning from DetectFileData is expected exactly when some list was cut, and never when
        // all six files were kept.
        const bool cut = c.kept != std::vector<size_t>{2, 2, 2};
        EXPECT_EQ(log.Text().find("Warning: COraDetect::DetectFileData:") != std::string::npos, cut) << log.Text();
    }
}

// A file list that many components name, under several spellings, once
// made one warning per component (19,999 in one log): each file is read
// once a scan, its texts go to every component that names it, and a file
// refused is warned of once.
TEST_F(OraInventory, AFileListSharedByManyComponentsIsReadOnce) {
    const char* const spellings[] = {"shared/", "shared/./", "shared//"};
    std::string comps = "<PRD_LIST><COMP_LIST>";
    for (size_t i = 0; i < 300; ++i)
        comps += "<COMP NAME=\"c" + std::to_string(i) + "\" XML_INV_LOC=\"" + spellings[i % std::size(spellings)] +
                 "\"><EXT_NAME>C</EXT_NAME></COMP>";
    comps += "</COMP_LIST></PRD_LIST>";
    const std::string home = Home("db", comps);
    const std::string good = "<L><D><F>/bin/a.exe</F><F>/bin/b.dll</F></D></L>";
    // A byte bound that a second read of the file would use up shows it
    // is read once.
    struct Case { const char* what; std::string fileList; bool bounded; size_t files; bool warned; } cases[] = {
        {"well-formed", good, true, 2, false},
        {"not closed", "<L><D><F>/bin/a.exe</F>", false, 0, true},
        {"internal DTD subset", "<!DOCTYPE L [<!ATTLIST F a CDATA \"v\">]>" + good, false, 0, true},
    };
    for (const Case& c : cases) {
        Write("db/inventory/shared/fastCopyLog.xml", c.fileList);
        COraPathFinder finder = Finder({"<HOME LOC=\"" + home + "\"/>"});
        SOraBounds bounds;
        // Twice the file's size allows at most two reads, fewer than the three spellings or 300
        // components would need. So all 300 components keeping both files shows the list was read
        // once.
        if (c.bounded) bounds.fileListBytes = 2 * c.fileList.size();
        COraDetect detect(finder, bounds);
        CLogCapture log;
        detect.DetectApplications();
        detect.DetectFileData();
        ASSERT_EQ(detect.GetHomes().size(), 1u);
        ASSERT_EQ(detect.GetHomes()[0].installed.size(), 300u);
        const auto& installed = detect.GetHomes()[0].installed;
        EXPECT_EQ(std::count_if(installed.begin(), installed.end(),
                                [&](const SOraComponent& component) { return component.files.size() != c.files; }),
                  0)
            << c.what;
        const std::string text = log.Text();
        size_t warnings = 0;
        // Counts each "Warning:" occurrence. Searching again from at + 1 moves past the match just
        // found.
        for (size_t at = text.find("Warning:"); at != std::string::npos; at = text.find("Warning:", at + 1)) ++warnings;
        EXPECT_EQ(warnings, c.warned ? 1u : 0u) << c.what << "\n" << text.substr(0, 2000);
        if (c.warned) {
            EXPECT_NE(text.find("fastCopyLog.xml passed over: "), std::string::npos) << c.what << "\n" << text;
        }
    }
}

// Starting index 4 plus two stored instances leaves index 6. The top-level component goes first,
// at 4, with " (TL)" added to its name and its installation type stored as its description. The
// installed component follows at 5. Its file paths reach the callback trimmed and tagged with
// instance 5.
TEST_F(OraInventory, SerializerStoresTopLevelFirstAndContinuesTheIndex) {
    std::vector<SOraHome> homes(1);
    homes[0].path = "C:\\db";
    SOraComponent top;
    top.extName = "Oracle Database 11g";
    top.version = "11.2";
    top.instType = "EE";
    SOraComponent installed;
    installed.extName = "Oracle Net";
    installed.instLoc = "C:\\db\\net";
    installed.files = {" C:\\db\\bin\\net.exe ", "C:\\db\\bin\\tns.dll"};
    homes[0].topLevel = {top};
    homes[0].installed = {installed};
    CHwIndex index = CHwIndex::Single(4);  // after four other applications
    std::vector<std::pair<std::string, int32_t>> files;
    COraHwSerializer serializer(m_Store, homes, &index,
                                [&](const std::string& f, int32_t n) { files.emplace_back(f, n); });
    COraPathFinder finder(nullptr);
    // This detector holds no homes. Serialize only drives the serializer, which brings its own
    // homes, so the finder given nullptr is never asked.
    COraDetect(finder).Serialize(&serializer);
    EXPECT_EQ(index.GetAt(1), 6);
    EXPECT_EQ(Text(appid::kName, 4), "Oracle Database 11g (TL)");
    EXPECT_EQ(Text(appid::kVersion, 4), "11.2");
    EXPECT_EQ(Text(appid::kDescription, 4), "EE");
    EXPECT_EQ(Text(appid::kPackageType, 4), "Oracle App");
    EXPECT_EQ(Text(appid::kPatchAppliedTo, 4), "-1");
    EXPECT_EQ(Text(appid::kPublisher, 4), "Oracle");
    EXPECT_EQ(Text(appid::kName, 5), "Oracle Net");
    EXPECT_EQ(Text(appid::kInstallDir, 5), "C:\\db\\net");
    EXPECT_EQ(Text(appid::kPublisher, 5), "Oracle");
    const std::vector<std::pair<std::string, int32_t>> expected = {{"C:\\db\\bin\\net.exe", 5},
                                                                   {"C:\\db\\bin\\tns.dll", 5}};
    EXPECT_EQ(files, expected);
}

// Without an index, instances start at 0. Publisher is stored for both components, including the
// unnamed first one.
TEST_F(OraInventory, SerializerWithoutIndexStartsAtZero) {
    std::vector<SOraHome> homes(1);
    homes[0].installed.resize(2);
    homes[0].installed[1].extName = "second";
    COraHwSerializer(m_Store, homes, nullptr, nullptr).Serialize();
    EXPECT_EQ(Text(appid::kName, 1), "second");
    EXPECT_EQ(m_Store.GetInstanceCount(appid::kPublisher), 2);
}

// Kind names compare without case. The orphan patch and the non-patch components keep -1. The two
// linked patches pin 1 and 3, which are one above instance 0 (oracle.server) and instance 2 (the
// COMP oracle.net).
TEST_F(OraInventory, KindsLinkPatchesToTheirComponents) {
    std::vector<SOraHome> homes(1);
    // Uses the name as the extended name too, so stored names identify each instance.
    auto comp = [](const char* name, const char* kind) {
        SOraComponent c;
        c.name = name;
        c.extName = name;
        c.kind = kind;
        return c;
    };
    homes[0].topLevel = {comp("oracle.server", "Comp"), comp("ps", "PATCHSET")};
    homes[0].installed = {comp("oracle.net", "COMP"), comp("oracle.net", "patch"), comp("orphan", "PATCH")};
    COraHwSerializer(m_Store, homes, nullptr, nullptr).Serialize();
    struct Case { int32_t instance; const char* type; const char* appliedTo; } cases[] = {
        {0, "Oracle App", "-1"}, {1, "Patch", "1"}, {2, "Oracle App", "-1"}, {3, "Patch", "3"}, {4, "Patch", "-1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(appid::kPackageType, c.instance), c.type) << c.instance;
        EXPECT_EQ(Text(appid::kPatchAppliedTo, c.instance), c.appliedTo) << c.instance;
    }
}

}  // namespace
