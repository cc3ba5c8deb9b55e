/*
 * Slows the scan on request. A single CScanThrottle, created on first use, turns each pause kind
 * into a sleep whose length comes from a level table from 1 to 9. For the directory walk, it
 * instead sleeps 100 ms once enough work units have built up. Level 0 turns every pause off. The
 * clock, the sleep and the screen-saver query go through replaceable hooks.
 */
#include "core/ScanThrottle.h"

#include <memory>

#ifdef _WIN32
#include <windows.h>
#else
#include <chrono>
#include <thread>
#endif

namespace {

// Higher levels sleep less: level 1 has a 300 ms base, level 9 has 10 ms. At level 3 the pauses
// are 750 ms between steps, 150 ms per detection item or driver file, and 50 ms per small item.
constexpr uint16_t kBaseDelay[CScanThrottle::kMaxLevel + 1] = {0, 300, 200, 150, 100, 50, 40, 30, 20, 10};
// Work units before a walk pause: at level 1 that is one file (100) or five directory entries (5 ×
// 20), at level 9 it is 900.
constexpr uint16_t kWorkThreshold[CScanThrottle::kMaxLevel + 1] = {0, 100, 200, 300, 400, 500, 600, 700, 800, 900};
constexpr uint32_t kWalkPauseMs = 100;
constexpr uint32_t kDirEntryWork = 20;
constexpr uint32_t kFileWork = 100;
// The screen-saver state is asked at most once a second.
constexpr uint32_t kScreenSaverCheckMs = 1000;

#ifdef _WIN32
uint32_t SystemTickCount() { return GetTickCount(); }
void SystemSleep(uint32_t ms) { ::Sleep(ms); }
bool SystemScreenSaverRunning() {
    BOOL running = FALSE;
    return SystemParametersInfoA(SPI_GETSCREENSAVERRUNNING, 0, &running, 0) && running;
}
#else
uint32_t SystemTickCount() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
void SystemSleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
// Outside Windows the screen saver never counts as running, so the sleeps always happen.
bool SystemScreenSaverRunning() { return false; }
#endif

const CScanThrottle::SystemHooks kSystemHooks = {SystemTickCount, SystemSleep, SystemScreenSaverRunning};
CScanThrottle::SystemHooks g_Hooks = kSystemHooks;
std::unique_ptr<CScanThrottle> g_Throttle;

}  // namespace

CScanThrottle* CScanThrottle::GetInstance() {
    if (!g_Throttle) g_Throttle = std::make_unique<CScanThrottle>();
    return g_Throttle.get();
}

void CScanThrottle::Init(int32_t level, bool fastWhenScreenSaver) {
    CScanThrottle* throttle = GetInstance();
    // The level indexes the tables: a configured value outside 0-9 is clamped.
    throttle->m_Level = level < 0 ? 0 : (level > kMaxLevel ? kMaxLevel : level);
    throttle->m_FastWhenScreenSaver = fastWhenScreenSaver;
}

void CScanThrottle::Pause(int32_t kind) { GetInstance()->Handle(kind); }

void CScanThrottle::SetSystemHooks(const SystemHooks& hooks) { g_Hooks = hooks; }
void CScanThrottle::ResetSystemHooks() { g_Hooks = kSystemHooks; }

void CScanThrottle::Handle(int32_t kind) {
    if (m_Level <= 0 || m_Level > kMaxLevel) return;
    const uint32_t d = kBaseDelay[m_Level];
    switch (kind) {
    case kThrottleBetweenSteps:
        Sleep(5 * d);
        break;
    case kThrottleDetectionItem:
    case kThrottleDriverFile:
        Sleep(d);
        break;
    case kThrottleSmallItem:
        // Integer division: level 9 gives 10 / 3 = 3 ms.
        Sleep(d / 3);
        break;
    case kThrottleWalkStep:
        // Units only build up through directory entries and handled files; the pause itself
        // happens at the next walk step that finds the threshold reached, which then resets the
        // counter.
        if (m_WorkCounter >= kWorkThreshold[m_Level]) {
            m_WorkCounter = 0;
            Sleep(kWalkPauseMs);
        }
        break;
    case kThrottleDirEntry:
        m_WorkCounter += kDirEntryWork;
        break;
    case kThrottleFileHandled:
        m_WorkCounter += kFileWork;
        break;
    default:
        break;
    }
}

void CScanThrottle::Sleep(uint32_t ms) {
    // While the screen saver runs, sleeps are skipped; its state is cached for a second between
    // queries.
    if (m_FastWhenScreenSaver) {
        uint32_t now = g_Hooks.tickCount();
        // Unsigned difference: stays right when the tick count passes 2^31
        // or wraps at 2^32.
        if (now - m_LastCheck >= kScreenSaverCheckMs) {
            m_ScreenSaverRunning = g_Hooks.screenSaverRunning();
            m_LastCheck = now;
        }
        if (m_ScreenSaverRunning) return;
    }
    g_Hooks.sleepMs(ms);
}

// Destroys the instance; the next GetInstance builds a new one.
void DeleteScanThrottle() { g_Throttle.reset(); }
