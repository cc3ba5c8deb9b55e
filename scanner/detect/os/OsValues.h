// Decisions of the operating-system step that need no Windows: the time
// zone choice, the version text cut, the environment split, the NT-desktop
// flag, the platform name and the directories of file associations.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Environment.h"

class CHwRoot;
class CVMTypes;

// What GetTimeZoneInformation answered.
struct STimeZoneApi {
    bool ok = false;      // false: TIME_ZONE_ID_INVALID
    bool daylight = false;  // TIME_ZONE_ID_DAYLIGHT
    int32_t bias = 0;
    int32_t standardBias = 0;
    int32_t daylightBias = 0;
    std::string standardName;
    std::string daylightName;
};

// The registry's TimeZoneInformation key; a missing DWORD is nullopt.
struct STimeZoneRegistry {
    std::optional<int32_t> activeTimeBias;
    std::optional<int32_t> bias;
    std::string standardName;
    std::string daylightName;
};

// Where the step reads the time zone from; each source is asked only when
// the ones before it gave no name.
class ITimeZoneSource {
public:
    virtual ~ITimeZoneSource() = default;
    virtual STimeZoneApi QueryApi() = 0;
    // False when the key does not exist.
    virtual bool ReadRegistry(STimeZoneRegistry& out) = 0;
    virtual std::string GetTZVariable() = 0;
};

struct STimeZoneChoice {
    std::string name;
    std::optional<int32_t> bias;  // minutes, UTC = local + bias
    bool daylight = false;
};

STimeZoneChoice ChooseTimeZone(ITimeZoneSource& source);
void StoreTimeZone(CHwRoot& store, const STimeZoneChoice& choice);

// A registry DWORD given as decimal text ("%u"), or a signed decimal, as
// the signed 32-bit value it holds; nullopt for anything else.
std::optional<int32_t> ParseRegistryDword(const std::string& text);

// "6.00.2900.5512" -> "6.00", "7.0" -> "7", "10" -> "10".
std::string CutVersionText(const std::string& version);

// 4 for the NT desktops whose screen saver and shell the step reads.
int32_t NtDesktopFlag(int32_t windowsName);

// "AMD64" and the like for a 64-bit kind; empty for 32-bit Windows.
std::string PlatformName(int32_t win64Kind);

// One instance of the environment group per entry, in the block's order.
void StoreEnvironment(CHwRoot& store, GetEnvEntryFn entries);
void StoreVirtualMachineTypes(CHwRoot& store, const CVMTypes& types);

// What the association readers ask of the file system; tests replace it.
struct SAssociationServices {
    std::string (*expand)(const std::string& text);
    bool (*isDirectory)(const std::string& path);
    std::string (*longPath)(const std::string& path);
};
const SAssociationServices& DefaultAssociationServices();

// The directory of the program a command line starts; empty when that
// directory does not exist.
std::string GetCommandDirectory(const std::string& command, const SAssociationServices& services);
// Appends the command's directory to dirs unless it is short, relative or
// listed already.
void AddAssociatedDirectory(const std::string& command, std::vector<std::string>& dirs,
                            const SAssociationServices& services);

// Directories of programs named in file associations and COM server
// registrations, for the software scan's scope.
extern std::vector<std::string> g_AssociatedDirs;
