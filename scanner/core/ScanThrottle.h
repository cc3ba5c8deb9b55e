// Scan pacing: slows detection and the software walk down on a machine that
// people are using. Callers report events; the throttle sleeps by level.
#pragma once
#include <cstdint>

enum EThrottleEvent : int32_t {
    kThrottleBetweenSteps = 0,
    kThrottleDetectionItem = 1,
    kThrottleSmallItem = 2,
    kThrottleDriverFile = 3,
    kThrottleWalkStep = 4,
    kThrottleDirEntry = 5,
    kThrottleFileHandled = 6,
};

class CScanThrottle {
public:
    // The system calls the throttle makes; tests replace them.
    struct SystemHooks {
        uint32_t (*tickCount)();
        void (*sleepMs)(uint32_t ms);
        bool (*screenSaverRunning)();
    };

    // Creates the throttle when needed and sets the level (0 to 9, clamped)
    // and the fast-while-screen-saver flag.
    static void Init(int32_t level, bool fastWhenScreenSaver);
    // Creates the throttle when needed (level 0) and handles one event.
    static void Pause(int32_t kind);
    static CScanThrottle* GetInstance();

    static void SetSystemHooks(const SystemHooks& hooks);
    static void ResetSystemHooks();

    int32_t GetLevel() const { return m_Level; }
    uint32_t GetWorkCounter() const { return m_WorkCounter; }

    static constexpr int32_t kMaxLevel = 9;

private:
    void Handle(int32_t kind);
    void Sleep(uint32_t ms);

    int32_t m_Level = 0;
    bool m_FastWhenScreenSaver = true;
    bool m_ScreenSaverRunning = false;
    uint32_t m_WorkCounter = 0;
    uint32_t m_LastCheck = 0;
};

// Deletes the throttle (at exit).
void DeleteScanThrottle();
