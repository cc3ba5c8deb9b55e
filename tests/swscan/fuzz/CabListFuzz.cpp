// libFuzzer harness: the CAB lister on any file.
#include "swscan/FileIdentify.h"
#define FUZZ_ARC_TYPE kArcCAB
#include "ArchiveListFuzz.h"
