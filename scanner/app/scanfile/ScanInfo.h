// The scan's own attributes (command line, date, versions, description) and
// its statistics, as values of the data store.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CHwRoot;

class CScanInfo {
public:
    // The arguments after the program name, each after one blank, trimmed,
    // with the user and password part of every URL or share masked.
    static std::string CommandLineText(const std::vector<std::string>& args);

    // Writes the scan's own attributes; nowMs: milliseconds since 1970 (UTC).
    static void Add(CHwRoot& store, const std::vector<std::string>& args, const std::string& description,
                    int64_t nowMs);
    // Whole minutes, half a minute and more rounded up.
    static int32_t DurationMinutes(int64_t seconds);
    static void AddStatistics(CHwRoot& store, int64_t seconds);
};
