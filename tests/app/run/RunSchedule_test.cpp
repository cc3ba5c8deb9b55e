#include <gtest/gtest.h>

#include "app/run/RunSchedule.h"
#include "core/OSUtils.h"

#include <string>
#include <vector>

namespace {

TEST(RunSchedule, DecisionTable) {
    const struct {
        int32_t dayOfWeek, scanDays, today, age, result;
    } cases[] = {
        {-1, 0, 3, 0, 0},   // no schedule
        {3, 0, 3, -1, 0},   // right day
        {3, 0, 4, -1, 5},   // wrong day
        {9, 0, 0, -1, 5},   // out of range never matches
        {-1, 1, 3, 0, 5},   // scanned today: up to date
        {-1, 7, 3, 6, 5},
        {-1, 7, 3, 7, 0},
        {-1, 7, 3, -1, 0},  // no previous file: scan
        {3, 7, 3, 8, 0},    // both pass
        {2, 7, 3, 8, 5},    // day fails even though age passes
    };
    for (const auto& c : cases)
        EXPECT_EQ(CRunSchedule::Decide(c.dayOfWeek, c.scanDays, c.today, c.age), c.result)
            << c.dayOfWeek << " " << c.scanDays << " " << c.today << " " << c.age;
}

time_t LocalAt(int year, int mon, int day, int hour, int min) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = mon - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_isdst = -1;
    return mktime(&t);
}

TEST(RunSchedule, AgeCountsWholeDaysToTodaysMidnight) {
    time_t now = LocalAt(2026, 3, 18, 9, 0);  // a Wednesday morning
    const struct {
        time_t modified;
        int32_t age;
    } cases[] = {
        {LocalAt(2026, 3, 18, 8, 0), 0},    // today
        {LocalAt(2026, 3, 17, 20, 0), 0},   // yesterday evening
        {LocalAt(2026, 3, 11, 12, 0), 6},   // seven days ago at noon
        {LocalAt(2026, 3, 10, 12, 0), 7},
    };
    for (const auto& c : cases) EXPECT_EQ(CRunSchedule::AgeInDays(c.modified, now), c.age);
    EXPECT_EQ(CRunSchedule::AgeInDays(std::string("/no/such/scan.xsf"), now), -1);
}

// The age comes from the system's attribute query, and a path too long for
// the plain form reaches it in the long-path form: Windows' C runtime (stat,
// std::filesystem over it) refuses that form, so such a scan file would have
// no age there and every run would scan again.
std::vector<std::wstring> g_Queried;
time_t g_Modified = 0;
bool g_IsDirectory = false;

bool RecordingAttributes(const std::wstring& path, SPathAttributes& attributes) {
    g_Queried.push_back(path);
    attributes.modified = g_Modified;
    attributes.isDirectory = g_IsDirectory;
    return true;
}

TEST(RunSchedule, AgeComesFromTheSystemsQueryInTheLongForm) {
    const time_t now = LocalAt(2026, 3, 18, 9, 0);
    g_Modified = LocalAt(2026, 3, 11, 12, 0);
    const PathAttributesFn saved = g_pfnPathAttributes;
    g_pfnPathAttributes = RecordingAttributes;
#ifdef _WIN32
    const std::string folder = "C:\\scans\\" + std::string(250, 'd');
#else
    const std::string folder = "/scans/" + std::string(250, 'd');
#endif
    const std::string shortPath = "scan.xsf", longPath = folder + "/scan.xsf";
    g_Queried.clear();
    g_IsDirectory = false;
    const int32_t shortAge = CRunSchedule::AgeInDays(shortPath, now), longAge = CRunSchedule::AgeInDays(longPath, now);
    g_IsDirectory = true;
    const int32_t folderAge = CRunSchedule::AgeInDays(longPath, now);
    g_pfnPathAttributes = saved;

    EXPECT_EQ(shortAge, 6);
    EXPECT_EQ(longAge, 6);
    EXPECT_EQ(folderAge, -1);  // a folder of that name is no scan file
    ASSERT_EQ(g_Queried.size(), 3u);
    EXPECT_EQ(g_Queried[0], L"scan.xsf");
#ifdef _WIN32
    EXPECT_EQ(g_Queried[1].rfind(L"\\\\?\\", 0), 0u);
#else
    EXPECT_EQ(g_Queried[1], std::wstring(longPath.begin(), longPath.end()));
#endif
}

TEST(RunSchedule, RandomDelayStaysBelowTheMaximum) {
    const struct {
        int32_t max;
        uint32_t draw;
        int32_t delay;
    } cases[] = {{0, 12345, 0}, {600, 0, 0}, {600, 32766, 599}, {600, 32767, 0}, {600, 16383, 299}, {-5, 9, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CRunSchedule::RandomDelay(c.max, [&] { return c.draw; }), c.delay) << c.max << " " << c.draw;
    EXPECT_NE(CRunSchedule::MakeSeed(), CRunSchedule::MakeSeed());
}

}  // namespace

namespace {

// The logged-on-user rule after the random delay, with the user check, the
// sleep and the wait observed.
TEST(RunSchedule, UserRuleTable) {
    const struct {
        uint32_t rule;
        bool loggedOn;
        int32_t delay;
        int32_t result;
        int32_t slept;
        bool waited;
    } cases[] = {
        {0, false, 40, 0, 40, false},  // Scan: sleep, never asks
        {0, true, 0, 0, 0, false},
        {1, true, 40, 0, 40, false},   // Wait, user there: sleep
        {1, false, 40, 0, 0, true},    // Wait, nobody: wait rounds with the delay
        {2, true, 40, 0, 40, false},   // Exit, user there: sleep
        {2, false, 40, 5, 0, false},   // Exit, nobody: no scan
        {2, true, 0, 0, 0, false},     // no delay: no sleep
        {3, false, 40, 0, 0, false},   // unknown rule: no sleep at all
    };
    for (const auto& c : cases) {
        int32_t slept = 0, waitedWith = -1;
        int stagePublished = 0, asked = 0;
        CRunSchedule::SUserRuleHooks hooks;
        hooks.isUserLoggedOn = [&] {
            ++asked;
            return c.loggedOn;
        };
        hooks.sleep = [&](int32_t s) { slept += s; };
        hooks.publishWaitStage = [&] { ++stagePublished; };
        hooks.waitForUser = [&](int32_t d) { waitedWith = d; };
        EXPECT_EQ(CRunSchedule::ApplyUserRule(c.rule, c.delay, hooks), c.result) << c.rule << " " << c.loggedOn;
        EXPECT_EQ(slept, c.slept) << c.rule << " " << c.loggedOn;
        EXPECT_EQ(waitedWith, c.waited ? c.delay : -1) << c.rule << " " << c.loggedOn;
        EXPECT_EQ(stagePublished, c.waited ? 1 : 0);
        if (c.rule == 0) {
            EXPECT_EQ(asked, 0);
        }
    }
}

}  // namespace
