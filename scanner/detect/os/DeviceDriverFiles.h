// The files the drivers of the present devices consist of, collected once per
// process; the software scan marks the files it meets in this set.
#pragma once
#include <string>

// Called for every file added to the set.
using DriverFileProgress = void (*)(void* context);

// Collects the set unless it exists already (Windows only; elsewhere nothing).
void CollectDeviceDriverFiles(DriverFileProgress progress, void* context);
// False when the set was not collected or path is empty.
bool IsDeviceDriverFile(const std::string& path);
