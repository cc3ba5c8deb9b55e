// libFuzzer harness: the LZH lister on any file.
#include "swscan/FileIdentify.h"
#define FUZZ_ARC_TYPE kArcLZH
#include "ArchiveListFuzz.h"
