// libFuzzer harness: the GZ lister on any file.
#include "swscan/FileIdentify.h"
#define FUZZ_ARC_TYPE kArcGZ
#include "ArchiveListFuzz.h"
