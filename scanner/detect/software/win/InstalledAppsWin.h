// The installed-applications reader's parts: the installer's answers for one
// product, its patches, the files of its components and installed updates.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>

#include "detect/detector/win/HWWin32.h"
#include "detect/software/InstalledApps.h"

class CHwIndex;
class CHwRoot;
class CPackageInfo;

// Packed product code + packed component code -> the component's key path.
using CComponentPathCache = std::unordered_map<std::string, std::string>;

// false when the installer does not know the product code (or is missing).
bool DetectMSIProductInfo(const std::string& productCode, std::string& name, std::string& version,
                          std::string& productId);
// One instance per patch of the product, each applied to appliedTo.
void DetectMSIPatches(CHwRoot& store, CHwIndex& index, const std::string& productCode, int32_t appliedTo);
// The installer's component key paths of the view, from its user data.
void BuildComponentPathCache(ERegView view, CComponentPathCache& cache);
// The install state; the path from the cache, else from the installer.
int32_t GetComponentPathFromCache(const CComponentPathCache& cache, const std::string& product,
                                  const std::string& component, std::string& path);
// Each local file of each installed component into the package index.
void DetectMSIFiles(const CAppInfoHash& apps, int32_t pass, ERegView view, CPackageInfo* packages);
void GetVistaInstalledUpdates(CHwRoot& store, CHwIndex& index);
