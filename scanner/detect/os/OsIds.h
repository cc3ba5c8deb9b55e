// Definition ids of the operating-system group's values.
#pragma once
#include <cstdint>

namespace osid {
constexpr int32_t kHostOsCategory = 0x13B8;
constexpr int32_t kHostWindowsName = 0x13BB;
constexpr int32_t kHostWindowsNTMode = 0x13BD;
constexpr int32_t kHostWindowsNTServerFlags = 0x13BE;
constexpr int32_t kHostEdition = 0x17B9;
constexpr int32_t kInternalVersion = 0x16EA;
constexpr int32_t kBaseDir = 0x1064;
constexpr int32_t kServiceLevel = 0x1065;
constexpr int32_t kBuildLevel = 0x1069;
constexpr int32_t kWindowsSerial = 0x175B;

// StoreTimeZone writes these: the name when found, and the bias and daylight flag only together,
// when a bias was found.
constexpr int32_t kTimeZone = 0x174E;
constexpr int32_t kTimeZoneBias = 0x175A;
constexpr int32_t kDaylightSavings = 0x175C;

constexpr int32_t kLocaleName = 0x13C2;
constexpr int32_t kLocalePrimaryID = 0x13C3;
constexpr int32_t kLocaleSubID = 0x13C4;
constexpr int32_t kLocaleCountryCode = 0x13C5;
constexpr int32_t kLocaleFeatures = 0x13C6;

constexpr int32_t kDefaultUserName = 0x1066;
constexpr int32_t kDefaultOrganisationName = 0x1067;

// The group id, with the name and value ids that StoreEnvironment writes under one shared index
// per entry.
constexpr int32_t kEnvironment = 0x13D2;
constexpr int32_t kEnvironmentName = 0x13D3;
constexpr int32_t kEnvironmentValue = 0x13D4;

constexpr int32_t kUserProfiles = 0x13CD;
constexpr int32_t kUserProfileName = 0x1068;
constexpr int32_t kUserProfileLastLogon = 0x13CE;
constexpr int32_t kUserProfileLogons = 0x13CF;
constexpr int32_t kUserProfileHomedir = 0x13D0;
constexpr int32_t kUserProfileType = 0x13D1;
constexpr int32_t kUserProfileFlags = 0x17B7;

constexpr int32_t kCurrentUserPrivilege = 0x17A5;

// StoreVirtualMachineTypes stores the type id once per set bit of CVMTypes, each instance holding
// the bit number.
constexpr int32_t kVirtualMachine = 0x1757;
constexpr int32_t kVirtualMachineType = 0x1758;

constexpr int32_t kScreenSaverProgram = 0x1456;
constexpr int32_t kScreenSaverName = 0x1457;
constexpr int32_t kWallPaperName = 0x1459;
constexpr int32_t kActiveShell = 0x145B;
constexpr int32_t kActiveShellDescription = 0x145C;
constexpr int32_t kActiveShellVersion = 0x145D;

constexpr int32_t kPlatform = 0x16A4;
}  // namespace osid
