// libFuzzer harness: the ARJ lister on any file.
#include "swscan/FileIdentify.h"
#define FUZZ_ARC_TYPE kArcARJ
#include "ArchiveListFuzz.h"
