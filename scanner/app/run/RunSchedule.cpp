/*
 * Decides whether this run scans and how long it waits first. Decide combines a day-of-week rule
 * and a minimum-age rule and returns 5 when either one says skip. AgeInDays measures the previous
 * scan file against the start of today in local time. RandomDelay scales a draw from a source
 * seeded by MakeSeed. ApplyUserRule then sleeps, waits for a user or exits, all through hooks the
 * caller supplies.
 */
#include "app/run/RunSchedule.h"

#include <chrono>
#include <random>
#include <thread>

#include "app/run/AppPlatform.h"
#include "core/MessageText.h"
#include "core/OSUtils.h"
#include "core/ScanLogger.h"

namespace {
bool LocalTime(time_t t, struct tm& out) {
#ifdef _WIN32
    return localtime_s(&out, &t) == 0;
#else
    return localtime_r(&t, &out) != nullptr;
#endif
}
}  // namespace

int32_t CRunSchedule::Decide(int32_t scanDayOfWeek, int32_t scanDays, int32_t today, int32_t ageDays) {
    // With neither rule configured the run scans and nothing is logged.
    if (scanDayOfWeek == -1 && scanDays <= 0) return 0;
    int32_t result = 0;
    if (scanDayOfWeek != -1) {
        if (today != scanDayOfWeek) {
            LogMsg("msg_scn_err_shouldnt_run");
            result = 5;
        } else {
            LogMsg("msg_scn_fsf_should_run");
        }
    }
    // An age of -1, meaning no previous file, skips the age rule, so the first run scans; with
    // scanDays 7 and ageDays 3 the result is 5.
    if (scanDays > 0 && ageDays != -1) {
        std::string text = Format(GetMessageText("msg_scn_fsf_lastscanday").c_str(), ageDays);
        if (ageDays < scanDays) {
            text += "\n" + GetMessageText("msg_scn_err_uptodate");
            result = 5;
        }
        LogMessage("%s", text.c_str());
    }
    return result;
}

int32_t CRunSchedule::AgeInDays(time_t modified, time_t now) {
    struct tm midnight {};
    if (!LocalTime(now, midnight)) return -1;
    midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
    // Lets mktime work out whether daylight saving applies at midnight instead of keeping the flag
    // from now.
    midnight.tm_isdst = -1;
    time_t start = mktime(&midnight);
    if (start == static_cast<time_t>(-1)) return -1;
    int64_t ms = (static_cast<int64_t>(start) - static_cast<int64_t>(modified)) * 1000;
    // Division truncates toward zero: a file from 36 hours before midnight gives 1, and one
    // changed after midnight gives a small negative span and so 0.
    return static_cast<int32_t>(ms / 1000 / 60 / 60 / 24);
}

int32_t CRunSchedule::AgeInDays(const std::string& path, time_t now) {
    // The system's own query: the scan file may be as long as the saver
    // made it, a name the C library's stat refuses.
    SPathAttributes attributes;
    if (!OSGetPathAttributes(path, attributes) || attributes.isDirectory) return -1;
    return AgeInDays(attributes.modified, now);
}

int32_t CRunSchedule::RandomDelay(int32_t maxDelaySecs, const std::function<uint32_t()>& random) {
    if (maxDelaySecs <= 0) return 0;
    // r is at most 32766, so the scaled value stays below maxDelaySecs: with max 600 and r 16383
    // it is 299.98, which truncates to 299.
    uint32_t r = random() % 32767u;
    return static_cast<int32_t>(static_cast<double>(r) * maxDelaySecs / 32767.0);
}

uint32_t CRunSchedule::MakeSeed() {
    // Scanners started together from one schedule must not all pick the
    // same delay: mix in the process, the machine name and a fine clock.
    std::seed_seq seq{static_cast<uint32_t>(time(nullptr)), AppGetProcessId(),
                      static_cast<uint32_t>(std::hash<std::string>{}(AppGetComputerName())),
                      static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()),
                      std::random_device{}()};
    uint32_t out[1];
    seq.generate(out, out + 1);
    return out[0];
}

int32_t CRunSchedule::ApplyUserRule(uint32_t rule, int32_t delaySecs, const SUserRuleHooks& hooks) {
    // An unknown rule returns 0 without even sleeping the delay.
    if (rule > kRuleExit) return 0;
    if (rule != kRuleScan && !hooks.isUserLoggedOn()) {
        if (rule == kRuleExit) {
            LogMsg("msg_scn_no_user_logged_in");
            return 5;
        }
        // The wait rule announces the wait stage before waiting, and hands the delay to
        // waitForUser instead of sleeping it here.
        hooks.publishWaitStage();
        hooks.waitForUser(delaySecs);
        return 0;
    }
    if (delaySecs > 0) hooks.sleep(delaySecs);
    return 0;
}
