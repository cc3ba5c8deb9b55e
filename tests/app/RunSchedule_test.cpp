#include <gtest/gtest.h>

#include "app/RunSchedule.h"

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
