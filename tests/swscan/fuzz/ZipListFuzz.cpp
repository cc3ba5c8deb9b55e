// libFuzzer harness: the ZIP lister on any file.
#include "swscan/FileIdentify.h"
#define FUZZ_ARC_TYPE kArcPkZip2
#include "ArchiveListFuzz.h"
