// Whether and when this run scans: the schedule by day of week and by the
// age of the previous scan file, and the random start delay.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

class CRunSchedule {
public:
    // 5 when the run should not scan, else 0. today: 0 (Sunday) to 6;
    // ageDays: age of the previous scan file, -1 when there is none.
    static int32_t Decide(int32_t scanDayOfWeek, int32_t scanDays, int32_t today, int32_t ageDays);
    // Whole days from the file's modification time to today's midnight
    // (local time), -1 when the file is missing.
    static int32_t AgeInDays(const std::string& path, time_t now);
    static int32_t AgeInDays(time_t modified, time_t now);
    // Seconds in [0, maxDelay) drawn from the random source.
    static int32_t RandomDelay(int32_t maxDelaySecs, const std::function<uint32_t()>& random);
    // A seed that differs between machines and runs started in one second.
    static uint32_t MakeSeed();

    // cfgActionWithNoLoggedUser
    enum EUserRule : uint32_t { kRuleScan = 0, kRuleWait = 1, kRuleExit = 2 };
    struct SUserRuleHooks {
        std::function<bool()> isUserLoggedOn;
        std::function<void(int32_t seconds)> sleep;
        std::function<void()> publishWaitStage;
        std::function<void(int32_t delaySecs)> waitForUser;
    };
    // Sleeps the delay, waits for a user or gives up by the rule; 5 when
    // nobody is logged on and the rule says exit, else 0.
    static int32_t ApplyUserRule(uint32_t rule, int32_t delaySecs, const SUserRuleHooks& hooks);
};
