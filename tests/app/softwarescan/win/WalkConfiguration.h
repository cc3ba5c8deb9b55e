// The embedded configuration with the command-line override allowed, every
// walked file kept and archives listed: what the test runs of a walk use.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/GZipFileOutputStream.h"
#include "support/TestSupport.h"

namespace tmtest {

inline void WriteWalkConfiguration(const std::string& path) {
    std::string text = tmtest::ReadFileText(std::string(TM_SOURCE_DIR) + "/scanner/app/data/default-config.xml");
    const std::pair<const char*, const char*> swaps[] = {
        {"<cfgAllowCmdLineOverride type=\"enum\" value=\"0\" enumlist=\"0xC00001\">No",
         "<cfgAllowCmdLineOverride type=\"enum\" value=\"1\" enumlist=\"0xC00001\">Yes"},
        {"<cfgStoreByDefault type=\"enum\" value=\"0\" enumlist=\"0xC00001\">No",
         "<cfgStoreByDefault type=\"enum\" value=\"1\" enumlist=\"0xC00001\">Yes"},
        {"value=\"0x6A410080\" enumlist=\"0xC00104\">", "value=\"0xEA410004\" enumlist=\"0xC00104\">"},
    };
    for (const auto& [from, to] : swaps) {
        size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, std::string(from).size(), to);
    }
    CGZipFileOutputStream out(path, "walk.xml");
    out.Write(text.data(), text.size());
    ASSERT_TRUE(out.Close());
}

}  // namespace tmtest
