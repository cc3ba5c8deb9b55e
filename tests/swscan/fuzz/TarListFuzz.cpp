// libFuzzer harness: the TAR lister on any file.
#include "swscan/FileIdentify.h"
#define FUZZ_ARC_TYPE kArcTAR
#include "ArchiveListFuzz.h"
