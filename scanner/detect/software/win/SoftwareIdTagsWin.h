// The operating-system step's software identification tag sub-step.
#pragma once

class CHWDetect;

// Collects the tag files of the common application data folder and of the
// installation directories, then parses every file of the processed list.
void GetSoftwareIdentificationTags(CHWDetect& detector);
