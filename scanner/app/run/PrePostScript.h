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

    enum class EScriptState { kPresent, kMissing, kAccessDenied };
    using ScriptProbe = EScriptState (*)(const std::string& path, uint32_t& error);
    // Whether the script file can be seen with the thread's current rights.
    static EScriptState ProbeScript(const std::string& path, uint32_t& error);

    // Runs the script when it exists; output lines go to lines. Non-zero
    // only when the step could not run it (it never fails the run). A script
    // the current user may not read is not run at all.
    static int32_t Run(const std::string& folder, bool pre, std::vector<std::string>& lines,
                       ScriptProbe probe = ProbeScript);
    // The script's output as lines of text: UTF-16 lines (after a byte-order
    // mark, or with a zero in every other byte) are read as such, each line in
    // its own form, and NUL bytes neither cut a line nor shift names and
    // values (they are dropped).
    static std::vector<std::string> OutputLines(const std::string& output);
    // "name=value" lines with a non-empty name, in order, as they stand.
    static CustomData ParseCustomData(const std::vector<std::string>& lines);
    // One new custom-data instance per pair. Only the custom-data name and
    // value definitions are written: a name is data, never a definition.
    static void AddCustomData(CHwRoot& root, const CustomData& data);
};
