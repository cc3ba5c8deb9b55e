/*
 * Makes the operating-system step's platform-free decisions and writes their results into the
 * CHwRoot store under the osid ids. The time zone comes from the API answer, then the registry
 * key, then the TZ variable, each asked only while no name was found. Environment entries and set
 * virtual-machine bits become instances numbered from 0. Association directories go through a
 * services table, so expansion, directory checks and long names can be replaced.
 */
#include "detect/os/OsValues.h"

#include <climits>
#include <filesystem>
#include <system_error>

#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/OSUtils.h"
#include "core/PathHelpers.h"
#include "core/VMTypes.h"
#include "detect/os/OsIds.h"

std::vector<std::string> g_AssociatedDirs;

std::optional<int32_t> ParseRegistryDword(const std::string& text) {
    size_t i = 0;
    bool negative = false;
    // One sign may lead; a sign alone, or empty text, is rejected just below.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        // The check runs after each digit, so the uint64_t never overflows and anything past
        // 4294967295 fails.
        if (value > UINT32_MAX) return std::nullopt;
    }
    if (negative) {
        // The magnitude may reach 2147483648, so "-2147483648" gives INT32_MIN; negating through
        // int64_t avoids overflowing an int32.
        if (value > static_cast<uint64_t>(INT32_MAX) + 1) return std::nullopt;
        return static_cast<int32_t>(-static_cast<int64_t>(value));
    }
    // A DWORD above INT32_MAX is a negative bias (east of UTC).
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

STimeZoneChoice ChooseTimeZone(ITimeZoneSource& source) {
    STimeZoneChoice choice;
    const STimeZoneApi api = source.QueryApi();
    if (api.ok) {
        choice.daylight = api.daylight;
        // The full bias adds the part for the active period: bias -60 with daylightBias -60 during
        // daylight gives -120.
        choice.name = api.daylight ? api.daylightName : api.standardName;
        choice.bias = api.bias + (api.daylight ? api.daylightBias : api.standardBias);
    }
    // The registry is read only when the API failed or gave an empty name; its bias and daylight
    // flag then replace the API's.
    if (choice.name.empty()) {
        STimeZoneRegistry reg;
        if (source.ReadRegistry(reg)) {
            choice.bias = reg.activeTimeBias;
            // Daylight is inferred from the active bias differing from the standard one:
            // activeTimeBias -120 with bias -60 means daylight. A single missing DWORD also counts
            // as differing.
            choice.daylight = reg.activeTimeBias != reg.bias;
            choice.name = choice.daylight ? reg.daylightName : reg.standardName;
        }
    }
    // The TZ variable supplies only a name; the bias and daylight flag stay as the earlier sources
    // left them.
    if (choice.name.empty()) choice.name = source.GetTZVariable();
    return choice;
}

void StoreTimeZone(CHwRoot& store, const STimeZoneChoice& choice) {
    if (!choice.name.empty()) store.AddString(osid::kTimeZone, nullptr, choice.name);
    // Without a bias, neither the bias nor the daylight flag is stored, even when a name was.
    if (!choice.bias) return;
    store.AddInt(osid::kTimeZoneBias, nullptr, *choice.bias);
    store.AddEnum(osid::kDaylightSavings, nullptr, choice.daylight ? 1 : 0);
}

std::string CutVersionText(const std::string& version) {
    const size_t first = version.find('.');
    if (first == std::string::npos) return version;
    const size_t second = version.find('.', first + 1);
    // The text before the second dot is kept, or the text before the only dot when there is just
    // one.
    return version.substr(0, second == std::string::npos ? first : second);
}

int32_t NtDesktopFlag(int32_t windowsName) { return windowsName >= 10 && windowsName <= 15 ? 4 : 0; }

std::string PlatformName(int32_t win64Kind) {
    switch (win64Kind) {
        case 1: return "IA64";
        case 2: return "AMD64";
        case 3: return "ALPHA64";
        // Any other kind, 0 included, gives empty text.
        default: return std::string();
    }
}

void StoreEnvironment(CHwRoot& store, GetEnvEntryFn entries) {
    if (!entries) return;
    CHwIndex index = CHwIndex::Single(0);
    for (int32_t n = 0;; ++n) {
        const char* entry = entries(n);
        // Entries are asked for by number from 0, and the first null ends the block.
        if (!entry) break;
        const std::string text(entry);
        const size_t equals = text.find('=');
        // The split is at the first '='; an entry without one stores its whole text as the name
        // and an empty value.
        store.AddString(osid::kEnvironmentName, &index, text.substr(0, equals));
        store.AddString(osid::kEnvironmentValue, &index,
                        equals == std::string::npos ? std::string() : text.substr(equals + 1));
        // Name and value share one index, so entry n becomes instance n.
        index.IncrementLast();
    }
}

void StoreVirtualMachineTypes(CHwRoot& store, const CVMTypes& types) {
    CHwIndex index = CHwIndex::Single(0);
    for (int32_t bit = 0; bit < types.GetBitCount(); ++bit) {
        if (!types.IsSet(bit)) continue;
        // The stored value is the bit number, and instances count only set bits: bits 1 and 4 give
        // instances 0 and 1.
        store.AddEnum(osid::kVirtualMachineType, &index, bit);
        index.IncrementLast();
    }
}

namespace {

bool IsExistingDirectory(const std::string& path) {
    std::error_code ec;
    // The error_code overload reports a failure as false instead of throwing.
    return std::filesystem::is_directory(OSFileSystemPath(path), ec);
}

}  // namespace

const SAssociationServices& DefaultAssociationServices() {
    static const SAssociationServices services{WinExpandEnvironmentStrings, IsExistingDirectory, OSGetLongPathName};
    return services;
}

std::string GetCommandDirectory(const std::string& command, const SAssociationServices& services) {
    std::string program;
    if (!command.empty() && command[0] == '"') {
        const size_t close = command.find('"', 1);
        // A quoted program runs to the closing quote, or to the end when there is none; an
        // unquoted one ends at the first blank.
        program = command.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else {
        program = command.substr(0, command.find(' '));
    }
    // Expansion comes after the split, so a variable whose value holds blanks does not cut the
    // program name.
    program = services.expand(program);
    const size_t cut = CPathCharacters(program).FindLast('\\');
    // A program without a backslash gives no directory.
    if (cut == std::string::npos) return std::string();
    std::string directory = program.substr(0, cut);
    return services.isDirectory(directory) ? directory : std::string();
}

void AddAssociatedDirectory(const std::string& command, std::vector<std::string>& dirs,
                            const SAssociationServices& services) {
    const std::string dir = GetCommandDirectory(command, services);
    const CPathCharacters chars(dir);
    // Only directories longer than two characters, with a colon at 1 or a backslash at 0 or 1, go
    // on; a relative name such as "bin" stops here.
    if (dir.size() <= 2 || !(chars.IsAt(1, ':') || chars.IsAt(0, '\\') || chars.IsAt(1, '\\'))) return;
    // The list holds long forms, so a short-named spelling of a listed
    // directory is not added a second time.
    const std::string longDir = services.longPath(dir);
    // The comparison is exact, letter case included.
    for (const std::string& known : dirs)
        if (known == longDir) return;
    dirs.push_back(longDir);
}
