// The pre- and post-scan scripts: "prescan.cmd"/"postscan.cmd" in the
// scripts folder, run through cmd.exe from that folder.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CHwRoot;

class CPrePostScript {
public:
    using CustomData = std::vector<std::pair<std::string, std::string>>;

    // Runs the script when it exists; output lines go to lines. Non-zero
    // only when the step could not run it (it never fails the run).
    static int32_t Run(const std::string& folder, bool pre, std::vector<std::string>& lines);
    // "name=value" lines with a non-empty name, in order, as they stand.
    static CustomData ParseCustomData(const std::vector<std::string>& lines);
    // One new custom-data instance per pair. Only the custom-data name and
    // value definitions are written: a name is data, never a definition.
    static void AddCustomData(CHwRoot& root, const CustomData& data);
};
