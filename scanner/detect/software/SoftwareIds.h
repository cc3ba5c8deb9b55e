// Definition ids of installed applications, WMI software features and clusters.
#pragma once
#include <cstdint>

namespace appid {
// The ids are fixed numbers, not ordinals: one group's ids need not be adjacent, as the
// application fields show, so none can be derived from a neighbour.
constexpr int32_t kInstalledApps = 0x15F7;
constexpr int32_t kDescription = 0x161B;
constexpr int32_t kHiddenDescription = 0x1752;
// Publisher through product id take four consecutive ids, 0x13C8 to 0x13CB; product code, package
// type and patch target lie elsewhere.
constexpr int32_t kPublisher = 0x13C8;
constexpr int32_t kInstallDir = 0x13C9;
constexpr int32_t kVersion = 0x13CA;
constexpr int32_t kProductID = 0x13CB;
constexpr int32_t kProductCode = 0x1811;
// Size, executable count and last execution take 0x16B8 to 0x16BA.
constexpr int32_t kSize = 0x16B8;
constexpr int32_t kExeCount = 0x16B9;
constexpr int32_t kLastExecuted = 0x16BA;
constexpr int32_t kPatchAppliedTo = 0x1842;
constexpr int32_t kPackageType = 0x180C;

// hwOSInstalledAppPackageType values written here.
constexpr int32_t kPackageWindowsApp = 7;
// The package values skip 9; these three are all that is listed.
constexpr int32_t kPackageMsi = 8;
constexpr int32_t kPackagePatch = 10;

// The feature group's id, 0x17D1, is followed directly by its eleven field ids, 0x17D2 to 0x17DC.
constexpr int32_t kWmiFeatures = 0x17D1;
constexpr int32_t kWmiFeatureVendor = 0x17D2;
constexpr int32_t kWmiFeatureProductName = 0x17D3;
constexpr int32_t kWmiFeatureVersion = 0x17D4;
constexpr int32_t kWmiFeatureName = 0x17D5;
constexpr int32_t kWmiFeatureCaption = 0x17D6;
constexpr int32_t kWmiFeatureDescription = 0x17D7;
constexpr int32_t kWmiFeatureAccesses = 0x17D8;
constexpr int32_t kWmiFeatureLastUse = 0x17D9;
constexpr int32_t kWmiFeatureIdentifyingNumber = 0x17DA;
constexpr int32_t kWmiFeatureAttributes = 0x17DB;
constexpr int32_t kWmiFeatureInstallState = 0x17DC;

// The cluster group's id, 0x175D, likewise precedes its eight field ids, 0x175E to 0x1765.
constexpr int32_t kClusterInfo = 0x175D;
constexpr int32_t kClusterState = 0x175E;
constexpr int32_t kClusterName = 0x175F;
constexpr int32_t kClusterDescription = 0x1760;
constexpr int32_t kClusterVendor = 0x1761;
constexpr int32_t kClusterFlags = 0x1762;
constexpr int32_t kClusterNodes = 0x1763;
constexpr int32_t kClusterNodeName = 0x1764;
constexpr int32_t kClusterNodeState = 0x1765;
}  // namespace appid
