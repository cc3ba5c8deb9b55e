/*
 * Reads Plug and Play device facts through IDeviceRegistry: whether an instance under the Enum key
 * is present, its cleaned description and maker, the category of a class name, and a hex number
 * after a tag. Each fact comes from a single Value read, so a missing key and an empty value give
 * the same answer.
 */
#include "detect/buses/DeviceRegistry.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "core/CodePage.h"
#include "core/TextHelpers.h"

const char kEnumKey[] = "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Enum";

bool IsDevicePresent(const IDeviceRegistry& registry, const std::string& instancePath, uint32_t osMajor,
                     uint32_t osMinor) {
    // Windows 5.0 keeps presence in "DeviceReference", every other version in "ActiveService"; a
    // non-empty value means present.
    const char* name = osMajor == 5 && osMinor == 0 ? "DeviceReference" : "ActiveService";
    return !registry.Value(std::string(kEnumKey) + "\\" + instancePath + "\\Control", name).empty();
}

std::string CleanDeviceText(const std::string& text) {
    // Only text starting with '@' is cut, and only at its first semicolon: "@a;b;c" gives "b;c",
    // and "@a" with no semicolon stays as it is.
    if (text.empty() || text[0] != '@') return text;
    const size_t semicolon = text.find(';');
    return semicolon == std::string::npos ? text : text.substr(semicolon + 1);
}

std::string GetDeviceDesc(const IDeviceRegistry& registry, const std::string& instanceKey) {
    return CleanDeviceText(registry.Value(instanceKey, "DeviceDesc"));
}

std::string GetDeviceMfg(const IDeviceRegistry& registry, const std::string& instanceKey) {
    return CleanDeviceText(registry.Value(instanceKey, "Mfg"));
}

int32_t PnPClassCategory(const std::string& className) {
    // The name is compared after FoldCase against upper-case names; an empty or unlisted class
    // falls through to 5.
    const std::string name = FoldCase(className);
    if (name == "NET") return 0;
    if (name == "SYSTEM") return 3;
    if (name == "DISPLAY") return 1;
    if (name == "HDC") return 2;
    if (name == "MEDIA") return 12;
    return 5;
}

int32_t ParseHexAfterTag(const std::string& tag, const std::string& text) {
    const size_t at = FindNoCase(text, tag);
    if (at == std::string::npos) return -1;
    const std::string rest = text.substr(at + tag.size());
    errno = 0;
    // Base 16 stops at the first non-hex character, so for tag "VEN_" in "VEN_1234&DEV" the result
    // is 0x1234 = 4660. A tag followed by no digits gives 0, not -1.
    const long long value = std::strtoll(rest.c_str(), nullptr, 16);
    // A Windows long is 32 bits: what overflows there is no number.
    if (errno == ERANGE || value > INT32_MAX || value < INT32_MIN || value == INT32_MAX || value == INT32_MIN)
        return -1;
    return static_cast<int32_t>(value);
}
