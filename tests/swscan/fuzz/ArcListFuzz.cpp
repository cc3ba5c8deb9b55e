// libFuzzer harness: the ARC lister on any file.
#include "swscan/FileIdentify.h"
#define FUZZ_ARC_TYPE kArcARC
#include "ArchiveListFuzz.h"
