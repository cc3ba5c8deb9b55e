/*
 * Checks CScanInfo on four points: the command line is recorded with the user and password of URL
 * and UNC arguments masked, seconds round to minutes, each scan-info value gets its text in a
 * CHwRoot store, and the scan date is written in UTC. The store tests first load the shipped
 * hardware definitions into the global g_HwDefinitions, once per process. CTimeZone switches the
 * process's time zone for the length of one case.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "app/scanfile/ScanInfo.h"
#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwRoot.h"

namespace {

void LoadShippedDefinitions() {
    // Loading happens once; any later call finds definitions already there and returns.
    if (g_HwDefinitions.GetAll().GetCount() > 0) return;
    ASSERT_TRUE(CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
}

TEST(ScanInfo, CommandLineIsTheArgumentsAfterTheProgram) {
    EXPECT_EQ(CScanInfo::CommandLineText({"tallymond.exe"}), "");
    // The program name is dropped and the arguments are joined by one blank each. " -force " keeps
    // its trailing blank, so two blanks follow "-force", while its leading blank does not appear
    // in the result.
    EXPECT_EQ(CScanInfo::CommandLineText({"tallymond.exe", " -force ", "-p:http://a:b@h/", "-p:\\\\u:pw@h\\s"}),
              "-force  -p:http://***:***@h/ -p:\\\\***:***@h\\s");
    // An argument is one value: "#", "/" or a blank in its password.
    EXPECT_EQ(CScanInfo::CommandLineText({"tallymond.exe", "-o:http://u:p#w/d x@h/f.xsf", "-p:\\\\?\\UNC\\u:pw@h\\s"}),
              "-o:http://***:***@h/f.xsf -p:\\\\?\\UNC\\***:***@h\\s");
}

TEST(ScanInfo, DurationRoundsHalfMinutesUp) {
    const struct {
        int64_t seconds;
        int32_t minutes;
    } cases[] = {{0, 0}, {29, 0}, {30, 1}, {89, 1}, {90, 2}, {3600, 60}};
    for (const auto& c : cases) EXPECT_EQ(CScanInfo::DurationMinutes(c.seconds), c.minutes) << c.seconds;
}

TEST(ScanInfo, ValuesLandInTheStore) {
    LoadShippedDefinitions();
    CHwRoot store;
    // The last argument is the scan start in milliseconds since the epoch.
    CScanInfo::Add(store, {"tallymond.exe", "-p:ftp://u:pw@h/in", "-force"}, "Office scan", 1700000000000LL);
    CScanInfo::AddStatistics(store, 89);
    const struct {
        int32_t id;
        const char* text;
    } cases[] = {
        {0x106B, "-p:ftp://***:***@h/in -force"},
        {0x1425, "9"},
        {0x1426, "3"},
        {0x174F, "2"},
        {0x17BF, "0"},
        {0x1427, "2444"},
        {0x1428, "7"},
        {0x1429, "6"},
        {0x142A, "0"},
        {0x1423, "Office scan"},
        {0x16EC, g_HwDefinitions.GetVersion().c_str()},
        {0x17D0, "1"},
    };
    for (const auto& c : cases) EXPECT_EQ(store.GetValueText(c.id, nullptr), c.text) << std::hex << c.id;
    EXPECT_EQ(store.GetValueText(0x1422, nullptr), "Windows (x86) Scanner");
    // The memory usage is measured before its own value goes in: a positive
    // number that the store's final usage does not fall below.
    const std::string usage = store.GetValueText(0x142B, nullptr);
    ASSERT_FALSE(usage.empty());
    EXPECT_EQ(usage.find_first_not_of("0123456789"), std::string::npos) << usage;
    EXPECT_GT(std::stoll(usage), 0);
    EXPECT_LE(std::stoll(usage), static_cast<long long>(store.GetMemoryUsage()));
}

// Sets the process's time zone for one test and puts the old one back.
class CTimeZone {
public:
    explicit CTimeZone(const char* zone) {
        // Whether TZ was set at all is kept apart from its text, so the destructor can remove a
        // variable that did not exist instead of setting it to empty.
        if (const char* old = getenv("TZ")) m_Old = old, m_HadOld = true;
        Set(zone);
    }
    ~CTimeZone() { Set(m_HadOld ? m_Old.c_str() : nullptr); }

private:
    static void Set(const char* zone) {
#ifdef _WIN32
        // An empty value removes TZ from the environment. _tzset then rereads it, so the C
        // runtime's local-time conversions follow the change.
        _putenv_s("TZ", zone ? zone : "");
        _tzset();
#else
        if (zone) setenv("TZ", zone, 1);
        else unsetenv("TZ");
        // tzset makes later local-time conversions read the new TZ.
        tzset();
#endif
    }
    std::string m_Old;
    bool m_HadOld = false;
};

TEST(ScanInfo, ScanDateIsUtcInAnyTimeZone) {
    LoadShippedDefinitions();
    // These are POSIX TZ strings: UTC, five hours behind UTC and nine hours ahead, so a local-time
    // conversion of the same instant would give three different texts.
    for (const char* zone : {"UTC0", "EST5", "JST-9"}) {
        CTimeZone tz(zone);
        CHwRoot store;
        CScanInfo::Add(store, {"tallymond.exe"}, "", 1700000000000LL);  // 2023-11-14 22:13:20 UTC
        EXPECT_EQ(store.GetValueText(0x1424, nullptr), "2023-11-14 22:13:20") << zone;
    }
}

}  // namespace
