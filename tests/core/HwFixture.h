// A private text store and definitions registry loaded from an inline
// definitions text, so tests do not touch the process-wide ones.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwRoot.h"
#include "core/StringRepository.h"

namespace tmtest {

struct HwModel {
    CStringRepository strings;
    CHwDefinitions defs{strings};

    explicit HwModel(const std::string& text) { loaded = CDataFile(defs).ReadHwDefinitionsText(text, "fixture"); }
    bool loaded = false;
};

// A small model of the shapes the shipped file uses: a repeating group with a
// nested repeating group, a plain category, shared and inline lists, and the
// computed kinds.
inline const char* kSmallDefinitions =
    "2,\"94\"\r\n"
    "13,C00003,0,\"enumBuses\",\"Buses\",0=\"ISA\"|1=\"PCI\"|2=\"USB\"\r\n"
    "13,C00004,0,\"enumGaps\",\"Gaps\",1=\"one\"|5=\"five\"|0x10=\"sixteen\"\r\n"
    "4,1000,FFFFFFFF,\"hwCPU\",\"CPU\",1\r\n"
    "5,1001,1000,\"hwCPUName\",\"Name\",0,\"string\"\r\n"
    "5,1002,1000,\"hwCPUSpeed\",\"Speed\",0,\"int\"\r\n"
    "4,1003,1000,\"hwCPUCore\",\"Core\",1\r\n"
    "5,1004,1003,\"hwCPUCoreSpeed\",\"Core speed\",0,\"int\"\r\n"
    "7,1005,1000,\"hwCPUFeatures\",\"Features\",0,0=\"fpu\"|1=\"vme\"|31=\"b31\"|32=\"b32\"\r\n"
    "5,1006,1000,\"hwCPUBuild\",\"Build\",0,\"int\"\r\n"
    "4,1010,0,\"hwSystem\",\"System\",0\r\n"
    "5,1011,1010,\"hwSystemName\",\"System name\",0,\"string\"\r\n"
    "6,1012,1010,\"hwSystemBus\",\"Bus\",0,$C00003\r\n"
    "5,1013,1010,\"hwSystemDate\",\"Date\",0,\"date\"\r\n"
    "5,1014,1010,\"hwSystemFloat\",\"Float\",0,\"float\"\r\n"
    "5,1015,1010,\"hwSystemHex\",\"Hex\",0,\"hex\"\r\n"
    "5,1016,1010,\"hwSystemStamp\",\"Stamp\",0,\"datetime\"\r\n"
    "6,1017,1010,\"hwSystemGap\",\"Gap\",0,$C00004\r\n"
    "8,1020,1000,\"hwCPUText\",\"CPU text\",1001|1002|1006,\"%1 %2 MHz #3\"\r\n"
    "10,1030,1010,\"hwCPUCount\",\"CPUs\",\"%c\",1000\r\n"
    "11,1040,1000,\"hwCPUBestSpeed\",\"Best speed\",1,1002|1004|1006,\"0;00\"\r\n";

}  // namespace tmtest
