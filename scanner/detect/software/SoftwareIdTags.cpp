#include "detect/software/SoftwareIdTags.h"

#include <algorithm>
#include <cstdint>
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

// Folders named as the standard names tag creators: "regid." and a date
// and domain.
bool IsRegidFolder(const STagFolderEntry& folder) {
    return AsciiLowerCase(folder.longName.substr(0, 6)) == "regid.";
}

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
    // Once one file was refused, any further one is refused too: whether it
    // is a file taken already no longer matters, and opening each of
    // thousands of planted files would cost minutes.
    if (add && processed.m_PassedOver > 0) {
        ++processed.m_PassedOver;
        return true;
    }
    SFileIdentity identity;
    const bool known = processed.m_Identity && processed.m_Identity(path, identity) && TellsFilesApart(identity);
    if (known && processed.m_Identities.count(identity)) return true;
    if (!add) return false;
    if (processed.IsFull()) {
        if (processed.m_PassedOver++ == 0) {
            const std::string folder = DirectoryOf(path);
            LogWarning("%s: more than %lu tag files; folder %s cut at %s: it and any further ones passed over",
                       "CHWDetect::IsTagFileProcessed", static_cast<unsigned long>(processed.m_Cap),
                       folder.c_str(), path.substr(folder.size()).c_str());
        }
        return true;
    }
    processed.m_Paths.insert(lower);
    if (known) processed.m_Identities.insert(identity);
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

std::string FoldedFolderSpelling(const std::string& folder) {
    // Asked of every spelling of every installation folder: no allocation
    // beyond the result.
    std::string folded;
    folded.reserve(folder.size() + 1);
    size_t i = 0;
    // A leading pair ("\\server", "\\?\") means something else than one.
    for (; i < folder.size() && i < 2 && IsPathSeparator(folder[i]); ++i) folded += '\\';
    while (i < folder.size()) {
        size_t end = i;
        while (end < folder.size() && !IsPathSeparator(folder[end])) ++end;
        const size_t length = end - i;
        // "\\.\" names the device space, not the current folder.
        if (length > 0 && (length != 1 || folder[i] != '.' || folded == "\\\\")) {
            if (!folded.empty() && folded.back() != '\\') folded += '\\';
            for (size_t k = i; k < end; ++k) {
                const char c = folder[k];
                folded += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            }
            // "C:\" is the drive's root, "C:" its current folder.
            if (length == 2 && folder[i + 1] == ':' && end < folder.size()) folded += '\\';
        }
        i = end + 1;
    }
    return folded;
}

void CollectTagFilesFromDataFolders(const std::string& folder, CTagFileList& processed, const ListFolderFn& list,
                                    const ListedPathFn& listedPath) {
    const std::string listed = listedPath(folder);
    if (listed.empty()) return;
    // Every folder is listed: any user may add folders here, and a bound on
    // them would let planted ones hide a vendor's.
    std::vector<STagFolderEntry> subfolders = list(listed, true);
    subfolders.erase(std::remove_if(subfolders.begin(), subfolders.end(),
                                    [](const STagFolderEntry& sub) { return sub.name == "." || sub.name == ".."; }),
                     subfolders.end());
    // Planted tags in folders named otherwise cannot fill the list first.
    std::stable_partition(subfolders.begin(), subfolders.end(), IsRegidFolder);
    for (size_t i = 0; i < subfolders.size(); ++i) {
        const std::string directory = JoinPath(listed, subfolders[i].name);
        // Once full, every further tag would be refused: no more listings.
        if (processed.IsFull()) {
            if (processed.PassedOver() == 0)
                LogWarning("%s: the list of %lu tag files is full; folders passed over from %s on: %lu",
                           "CHWWin32::CollectTagFilesFromDataFolders", static_cast<unsigned long>(processed.Cap()),
                           directory.c_str(), static_cast<unsigned long>(subfolders.size() - i));
            return;
        }
        for (const STagFolderEntry& file : list(directory, false))
            if (HasTagSuffix(file.longName)) IsTagFileProcessed(processed, JoinPath(directory, file.name), true);
    }
}

void CollectTagFilesFromDirectories(const std::set<std::string>& directories, CTagFileList& processed,
                                    const ListFolderFn& list, const ListedPathFn& listedPath) {
    // Resolving a spelling on disk costs a look-up per part: spellings that
    // differ only as text are resolved once.
    std::set<std::string> folded, seen;
    for (const std::string& spelling : directories) {
        if (!folded.insert(FoldedFolderSpelling(spelling)).second) continue;
        const std::string directory = listedPath(spelling);
        if (directory.empty() || !seen.insert(AsciiLowerCase(directory)).second) continue;
        for (const STagFolderEntry& file : list(directory, false))
            if (HasTagSuffix(file.longName)) IsTagFileProcessed(processed, JoinPath(directory, file.name), true);
    }
}

void CollectTagFiles(const std::string& dataFolder, const std::set<std::string>& installDirectories,
                     CTagFileList& processed, const ListFolderFn& list, const ListedPathFn& listedPath) {
    CollectTagFilesFromDirectories(installDirectories, processed, list, listedPath);
    if (!dataFolder.empty()) CollectTagFilesFromDataFolders(dataFolder, processed, list, listedPath);
}
