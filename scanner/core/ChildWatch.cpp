/*
 * Helpers for running a child command: a polling loop bounded by a time limit, a widener for a
 * wrapping 32-bit tick count, functions that build the program path and command line, and a trim
 * for captured output.
 */
#include "core/ChildWatch.h"

#include <cctype>

#include "core/PathHelpers.h"

uint32_t g_OSExecTimeLimitMs = 300000;

bool CChildWatch::Run(uint64_t limitMs) {
    const uint64_t start = VNowMs();
    while (true) {
        while (VDrain()) {
            // The limit is checked between drains, so a child that keeps producing output still
            // times out.
            if (VNowMs() - start >= limitMs) return false;
        }
        if (VNowMs() - start >= limitMs) return false;
        // Each 50 ms wait that ends without an exit leads to another drain.
        switch (VWaitForExit(50)) {
            case kWaitEnded: return true;
            case kWaitTimeout: break;
            case kWaitFailed: return false;
        }
    }
}

uint64_t CTickWidener::Widen(uint32_t tick) {
    // A tick smaller than the last counts as a wrap: 0xFFFFFFF0 followed by 5 gives 0x100000005.
    // Two wraps between calls count as one.
    if (m_Started && tick < m_Last) m_High += uint64_t{1} << 32;
    m_Started = true;
    m_Last = tick;
    return m_High | tick;
}

bool IsAbsoluteCommand(const std::string& command) {
    if (!command.empty() && IsPathSeparator(command[0])) return true;
    return command.size() >= 2 && std::isalpha(static_cast<unsigned char>(command[0])) && command[1] == ':';
}

std::string QuoteProgramPath(const std::string& program) {
    if (program.find_first_of(" \t") == std::string::npos) return program;
    if (program.size() >= 2 && program.front() == '"' && program.back() == '"') return program;
    return "\"" + program + "\"";
}

void BuildExecCommandLine(const std::string& command, const std::string& arguments, const std::string& systemDir,
                          std::string& program, std::string& commandLine) {
    // A caller may hand the program already quoted.
    std::string bare = command;
    if (bare.size() >= 2 && bare.front() == '"' && bare.back() == '"') bare = bare.substr(1, bare.size() - 2);
    // For example, a quoted "C:\Program Files\t.exe" is unquoted, kept as is because it is
    // absolute, then quoted again for the command line.
    program = IsAbsoluteCommand(bare) ? bare : WithPathSeparator(systemDir) + bare;
    commandLine = QuoteProgramPath(program) + " " + arguments;
}

std::string ShapeCommandOutput(const std::string& raw, bool allLines) {
    std::string out = raw;
    if (!allLines) {
        const size_t eol = out.find_first_of("\r\n");
        if (eol != std::string::npos) out.erase(eol);
    }
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!out.empty() && space(out.back())) out.pop_back();
    size_t lead = 0;
    while (lead < out.size() && space(out[lead])) ++lead;
    return out.substr(lead);
}
