#include "detect/software/SoftwareIdTags.h"

#include <filesystem>

#include "core/CodePage.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/PathHelpers.h"
#include "core/ScanLogger.h"
#include "core/TextHelpers.h"
#include "detect/software/XmlTree.h"

namespace {

constexpr int32_t kIdEntitlementRequired = 0x1830;
constexpr int32_t kIdProductTitle = 0x1831;
constexpr int32_t kIdProductVersionName = 0x1832;
constexpr int32_t kIdProductVersionNumber = 0x1833;
constexpr int32_t kIdSoftwareCreatorName = 0x1834;
constexpr int32_t kIdSoftwareCreatorRegid = 0x1835;
constexpr int32_t kIdSoftwareLicensorName = 0x1836;
constexpr int32_t kIdSoftwareLicensorDomain = 0x1837;
constexpr int32_t kIdSoftwareIdCreatorDomain = 0x1838;
constexpr int32_t kIdSoftwareUniqueId = 0x1839;
constexpr int32_t kIdTagCreatorName = 0x183A;
constexpr int32_t kIdTagCreatorDomain = 0x183B;
constexpr int32_t kIdTagFilePath = 0x183C;

const char kRootName[] = "swid:software_identification_tag";
const char kSchemaLocation[] = "http://standards.iso.org/iso/19770/-2/";
const char kTagSuffix[] = ".swidtag";

const char kMethod[] = "CHWDetect::ParseSoftwareIdentificationTags";

std::string JoinPath(const std::string& folder, const std::string& name) {
    std::string path = folder;
    if (!path.empty() && !IsPathSeparator(path.back()))
        path += static_cast<char>(std::filesystem::path::preferred_separator);
    return path + name;
}

// Texts as the rest of the scan keeps them.
void StoreText(CHwRoot& store, const CHwIndex& index, int32_t id, const std::string& utf8) {
    store.AddString(id, &index, Utf8ToAnsi(utf8));
}

void StoreFoundText(CHwRoot& store, const CHwIndex& index, int32_t id, const char* name, const SXmlElement* under) {
    std::string text;
    if (under && FindXmlElementText(name, under, text)) StoreText(store, index, id, text);
}

void StoreFirstNodeText(CHwRoot& store, const CHwIndex& index, int32_t id, const char* name,
                        const SXmlElement& root) {
    if (const SXmlElement* element = FindXmlElement(name, &root)) StoreText(store, index, id, element->firstNodeText);
}

// The same element under each of the four owners.
void StoreNameAndRegid(CHwRoot& store, const CHwIndex& index, const SXmlElement& root, const char* owner,
                       int32_t nameId, const char* nameElement, int32_t regidId, const char* regidElement) {
    const SXmlElement* element = FindXmlElement(owner, &root);
    StoreFoundText(store, index, nameId, nameElement, element);
    StoreFoundText(store, index, regidId, regidElement, element);
}

void StoreVersion(CHwRoot& store, const CHwIndex& index, const SXmlElement& root) {
    const SXmlElement* version = FindXmlElement("swid:product_version", &root);
    if (!version) return;
    StoreFoundText(store, index, kIdProductVersionName, "swid:name", version);
    std::string number;
    for (const char* part : {"swid:major", "swid:minor", "swid:build", "swid:review"}) {
        std::string text;
        if (FindXmlElementText(part, version, text)) number += text;
        if (std::string(part) != "swid:review") number += '.';
    }
    StoreText(store, index, kIdProductVersionNumber, number);
}

}  // namespace

bool HasTagSuffix(const std::string& longName) {
    const size_t n = sizeof kTagSuffix - 1;
    return longName.size() >= n && longName.compare(longName.size() - n, n, kTagSuffix) == 0;
}

bool IsTagFileProcessed(CTagFileList& processed, const std::string& path, bool add) {
    const std::string lower = AsciiLowerCase(path);
    if (processed.m_Paths.count(lower)) return true;
    if (!add) return false;
    if (processed.m_Paths.size() >= processed.m_Cap) {
        if (processed.m_PassedOver++ == 0)
            LogWarning("%s: more than %lu tag files; %s and any further ones passed over",
                       "CHWDetect::IsTagFileProcessed", static_cast<unsigned long>(processed.m_Cap), path.c_str());
        return true;
    }
    processed.m_Paths.insert(lower);
    return false;
}

bool ParseSoftwareIdentificationTags(CHwRoot& store, CHwIndex& index, const std::string& path) {
    std::string bytes;
    if (!ReadFileCapped(path, kMaxTagFileSize, bytes)) {
        if (bytes.size() > kMaxTagFileSize)
            LogDebug("%s: %s is larger than %lu bytes, not read", kMethod, path.c_str(),
                     static_cast<unsigned long>(kMaxTagFileSize));
        return false;
    }
    return ParseSoftwareIdentificationTagText(store, index, path, bytes);
}

bool ParseSoftwareIdentificationTagText(CHwRoot& store, CHwIndex& index, const std::string& path,
                                        const std::string& bytes) {
    if (bytes.size() > kMaxTagFileSize) return false;
    SXmlElement root;
    std::string why;
    if (!ParseXmlTree(bytes, root, &why)) {
        // Tags lie in folders users can write: a file built to break the
        // reader is worth a line in every log.
        LogWarning("%s: %s passed over: %s", kMethod, path.c_str(), why.c_str());
        return false;
    }
    if (root.name != kRootName) return false;
    const std::string* location = root.Attribute("xsi:schemaLocation");
    if (!location || location->find(kSchemaLocation) == std::string::npos) {
        LogDebug("%s: %s isn't ISO19770-2 Tags!", kMethod, path.c_str());
        return false;
    }
    StoreFirstNodeText(store, index, kIdEntitlementRequired, "swid:entitlement_required_indicator", root);
    StoreFirstNodeText(store, index, kIdProductTitle, "swid:product_title", root);
    StoreVersion(store, index, root);
    StoreNameAndRegid(store, index, root, "swid:software_creator", kIdSoftwareCreatorName, "swid:name",
                      kIdSoftwareCreatorRegid, "swid:regid");
    StoreNameAndRegid(store, index, root, "swid:software_licensor", kIdSoftwareLicensorName, "swid:name",
                      kIdSoftwareLicensorDomain, "swid:regid");
    StoreNameAndRegid(store, index, root, "swid:software_id", kIdSoftwareUniqueId, "swid:unique_id",
                      kIdSoftwareIdCreatorDomain, "swid:tag_creator_regid");
    StoreNameAndRegid(store, index, root, "swid:tag_creator", kIdTagCreatorName, "swid:name", kIdTagCreatorDomain,
                      "swid:regid");
    store.AddString(kIdTagFilePath, &index, path);
    index.IncrementLast();
    return true;
}

void CollectTagFilesFromDataFolders(const std::string& folder, CTagFileList& processed, const ListFolderFn& list,
                                    const ListedPathFn& listedPath) {
    const std::string listed = listedPath(folder);
    if (listed.empty()) return;
    for (const STagFolderEntry& sub : list(listed, true)) {
        if (sub.name == "." || sub.name == "..") continue;
        const std::string directory = JoinPath(listed, sub.name);
        for (const STagFolderEntry& file : list(directory, false))
            if (HasTagSuffix(file.longName)) IsTagFileProcessed(processed, JoinPath(directory, file.name), true);
    }
}

void CollectTagFilesFromDirectories(const std::set<std::string>& directories, CTagFileList& processed,
                                    const ListFolderFn& list, const ListedPathFn& listedPath) {
    std::set<std::string> seen;
    for (const std::string& spelling : directories) {
        const std::string directory = listedPath(spelling);
        if (directory.empty() || !seen.insert(AsciiLowerCase(directory)).second) continue;
        for (const STagFolderEntry& file : list(directory, false))
            if (HasTagSuffix(file.longName)) IsTagFileProcessed(processed, JoinPath(directory, file.name), true);
    }
}
