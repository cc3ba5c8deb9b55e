// Watching a running child: drain its output, wait for its end, and give up
// after a time limit. Platform code supplies the three operations.
#pragma once
#include <cstdint>
#include <string>

// The exit code given to a child killed at the time limit.
constexpr uint32_t kExecKilledExitCode = 666;
// How long a command may run, in milliseconds (tests shorten it).
extern uint32_t g_OSExecTimeLimitMs;

class CChildWatch {
public:
    enum EWait { kWaitEnded, kWaitTimeout, kWaitFailed };
    virtual ~CChildWatch() = default;

    // true when the child ended by itself, false when the limit passed first
    // (or a wait failed) and the child must be killed.
    bool Run(uint64_t limitMs);

protected:
    virtual bool VDrain() = 0;                       // true when data moved
    virtual EWait VWaitForExit(uint32_t ms) = 0;     // wait for the child's end
    virtual uint64_t VNowMs() = 0;                   // a monotonic clock
};

// Widens a millisecond count that wraps at 32 bits (every 49.7 days) to 64
// bits, for systems without a 64-bit count. It must be read at least once
// per wrap, which a watch that polls every 50 ms does.
class CTickWidener {
public:
    uint64_t Widen(uint32_t tick);

private:
    bool m_Started = false;
    uint32_t m_Last = 0;
    uint64_t m_High = 0;
};

// A command is absolute when it starts with a separator or "X:".
bool IsAbsoluteCommand(const std::string& command);
// The program's path, quoted when it holds a blank so that the system cannot
// take a shorter prefix of it for the program.
std::string QuoteProgramPath(const std::string& program);
// Program path (the system folder before a relative command) and the
// command line (program, one blank, arguments).
void BuildExecCommandLine(const std::string& command, const std::string& arguments, const std::string& systemDir,
                          std::string& program, std::string& commandLine);
// Cuts the output at its first line break unless allLines, then trims white
// space at both ends.
std::string ShapeCommandOutput(const std::string& raw, bool allLines);
