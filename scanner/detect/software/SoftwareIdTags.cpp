#include "detect/software/SoftwareIdTags.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/PathHelpers.h"
#include "core/ScanLogger.h"
#include "core/TextHelpers.h"
#include "core/XmlSearch.h"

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

bool HasTagSuffix(const std::string& name) {
    const size_t n = sizeof kTagSuffix - 1;
    return name.size() >= n && name.compare(name.size() - n, n, kTagSuffix) == 0;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    std::string path = folder;
    if (!path.empty() && !IsPathSeparator(path.back()) && path.back() != '/')
        path += static_cast<char>(std::filesystem::path::preferred_separator);
    return path + name;
}

// The names of the entries directly in folder, directories or not; a name
// the code page cannot spell ends the listing.
std::vector<std::string> ListEntries(const std::string& folder, bool directories) {
    std::vector<std::string> names;
    std::error_code ec;
    try {
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code typeError;
            if (it->is_directory(typeError) == directories) names.push_back(it->path().filename().string());
        }
    } catch (const std::exception&) {
    }
    return names;
}

void StoreFoundText(CHwRoot& store, const CHwIndex& index, int32_t id, const char* name, wxXmlNode* under) {
    std::string text;
    if (under && FindXmlElementText(name, under, text)) store.AddString(id, &index, text);
}

void StoreFirstChildText(CHwRoot& store, const CHwIndex& index, int32_t id, const char* name, wxXmlNode* root) {
    wxXmlNode* element = FindXmlElement(name, root);
    if (!element) return;
    wxXmlNode* first = element->GetChildren();
    store.AddString(id, &index, first ? first->GetContent().ToStdString() : std::string());
}

// The same element under each of the four owners.
void StoreNameAndRegid(CHwRoot& store, const CHwIndex& index, wxXmlNode* root, const char* owner,
                       int32_t nameId, const char* nameElement, int32_t regidId, const char* regidElement) {
    wxXmlNode* element = FindXmlElement(owner, root);
    StoreFoundText(store, index, nameId, nameElement, element);
    StoreFoundText(store, index, regidId, regidElement, element);
}

void StoreVersion(CHwRoot& store, const CHwIndex& index, wxXmlNode* root) {
    wxXmlNode* version = FindXmlElement("swid:product_version", root);
    if (!version) return;
    StoreFoundText(store, index, kIdProductVersionName, "swid:name", version);
    std::string number;
    for (const char* part : {"swid:major", "swid:minor", "swid:build", "swid:review"}) {
        std::string text;
        if (FindXmlElementText(part, version, text)) number += text;
        if (std::string(part) != "swid:review") number += '.';
    }
    store.AddString(kIdProductVersionNumber, &index, number);
}

// Reads at most the cap; false when the file is larger or unreadable.
bool ReadCapped(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(kMaxTagFileSize + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (in.bad()) return false;
    if (bytes.size() > kMaxTagFileSize) {
        LogDebug("%s: %s is larger than %lu bytes, not read", "CHWDetect::ParseSoftwareIdentificationTags",
                 path.c_str(), static_cast<unsigned long>(kMaxTagFileSize));
        return false;
    }
    return true;
}

}  // namespace

bool IsTagFileProcessed(std::set<std::string>& processed, const std::string& path, bool add) {
    const std::string lower = AsciiLowerCase(path);
    if (processed.count(lower)) return true;
    if (add) processed.insert(lower);
    return false;
}

bool ParseSoftwareIdentificationTags(CHwRoot& store, CHwIndex& index, const std::string& path) {
    std::string bytes;
    if (!ReadCapped(path, bytes)) return false;
    return ParseSoftwareIdentificationTagText(store, index, path, bytes);
}

bool ParseSoftwareIdentificationTagText(CHwRoot& store, CHwIndex& index, const std::string& path,
                                        const std::string& bytes) {
    if (bytes.size() > kMaxTagFileSize) return false;
    wxMemoryInputStream in(bytes.data(), bytes.size());
    wxXmlDocument document;
    {
        // A malformed tag is passed over; the framework's own complaint is not wanted.
        wxLogNull quiet;
        if (!document.Load(in, "UTF-8")) return false;
    }
    wxXmlNode* root = document.GetRoot();
    if (!root || root->GetName() != kRootName) return false;
    const wxString location = root->GetAttribute("xsi:schemaLocation", wxString());
    if (location.ToStdString().find(kSchemaLocation) == std::string::npos) {
        LogDebug("%s: %s isn't ISO19770-2 Tags!", "CHWDetect::ParseSoftwareIdentificationTags", path.c_str());
        return false;
    }
    StoreFirstChildText(store, index, kIdEntitlementRequired, "swid:entitlement_required_indicator", root);
    StoreFirstChildText(store, index, kIdProductTitle, "swid:product_title", root);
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

void CollectTagFilesFromDataFolders(const std::string& folder, std::set<std::string>& processed) {
    for (const std::string& sub : ListEntries(folder, true)) {
        if (sub == "." || sub == "..") continue;
        const std::string directory = JoinPath(folder, sub);
        for (const std::string& name : ListEntries(directory, false))
            if (HasTagSuffix(name)) IsTagFileProcessed(processed, JoinPath(directory, name), true);
    }
}

void CollectTagFilesFromDirectories(const std::set<std::string>& directories, std::set<std::string>& processed) {
    for (const std::string& directory : directories)
        for (const std::string& name : ListEntries(directory, false))
            if (HasTagSuffix(name)) IsTagFileProcessed(processed, JoinPath(directory, name), true);
}
