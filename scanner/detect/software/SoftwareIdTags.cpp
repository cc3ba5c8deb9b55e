#include "detect/software/SoftwareIdTags.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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
    if (!path.empty() && !EndsWithPathSeparator(path))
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

void CTagFileList::SRefused::Add(const std::string& path, uint64_t size) {
    if (files++ == 0) first = path;
    bytes += size;
}

uint64_t CTagFileList::Reservation(const std::string& path) const {
    const auto at = m_Reservations.find(AsciiLowerCase(path));
    return at == m_Reservations.end() ? 0 : at->second;
}

uint64_t CTagFileList::ReadLimit(const std::string& path) const {
    if (!m_Paths.count(AsciiLowerCase(path))) return 0;
    return std::min(kMaxTagFileSize, Reservation(path) + BytesLeft());
}

void CTagFileList::ChargeRead(const std::string& path, uint64_t bytesRead) {
    const auto at = m_Reservations.find(AsciiLowerCase(path));
    if (at == m_Reservations.end()) return;
    m_BytesReserved = m_BytesReserved - at->second + bytesRead;
    at->second = 0;
}

bool CTagFileList::ReachesAFolderAgain(const std::string& folder) {
    std::string key = AsciiLowerCase(folder);
    while (key.size() > 1 && EndsWithPathSeparator(key)) key.pop_back();
    if (key == m_LastFolder) return m_LastFolderAgain;
    m_LastFolder = key;
    m_LastFolderAgain = m_LastFolderNew = false;
    SFileIdentity identity;
    if (!m_Identity || !m_Identity(folder, identity) || !TellsFilesApart(identity)) return false;
    const auto met = m_Folders.find(identity);
    if (met == m_Folders.end()) {
        m_LastFolderNew = true;
        m_LastFolderIdentity = identity;
    } else {
        // The same path again is the same reading of the folder (the walk
        // meets the folders the step listed); a path that hashes alike is
        // read again, never left out.
        m_LastFolderAgain = met->second != std::hash<std::string>()(key);
    }
    return m_LastFolderAgain;
}

void CTagFileList::NoteFolderMet() {
    if (!m_LastFolderNew) return;
    m_Folders.emplace(m_LastFolderIdentity, std::hash<std::string>()(m_LastFolder));
    m_LastFolderNew = false;
}

void CTagFileList::ReportLeftUnread(const char* method) {
    const std::pair<SRefused*, std::string> reasons[] = {
        {&m_TooLarge, "each larger than a tag's " + std::to_string(kMaxTagFileSize) + " bytes"},
        {&m_OverBudget, "past the " + std::to_string(m_ByteBudget) + " bytes all tags may take"},
        {&m_Full, "past the list's " + std::to_string(m_Cap) + " files"},
        {&m_OverOffers, "past " + std::to_string(m_MaxOffers) + " paths offered"},
    };
    for (const auto& [refused, why] : reasons) {
        if (refused->files == 0) continue;
        LogWarning("%s: %lu tag files left unread (%llu bytes as listed), %s; the first: %s", method,
                   static_cast<unsigned long>(refused->files), static_cast<unsigned long long>(refused->bytes),
                   why.c_str(), refused->first.c_str());
        *refused = SRefused();
    }
}

bool IsTagFileProcessed(CTagFileList& processed, const std::string& path, bool add, uint64_t size) {
    // A folder reached again through a link holds the files taken when it
    // was first met: they are not offered again, nor asked for one by one.
    if (add && !processed.IsClosed()) {
        if (processed.ReachesAFolderAgain(DirectoryOf(path))) return true;
        processed.NoteFolderMet();
    }
    const std::string lower = AsciiLowerCase(path);
    // Every offer counts, a path taken already too: links to one folder
    // offer its files again and again, and each new path costs a look-up.
    if (add) ++processed.m_Offers;
    if (processed.m_Paths.count(lower)) return true;
    if (add) {
        // Once one file was refused, any further one is refused too: whether
        // it is a file taken already no longer matters, and opening each of
        // thousands of planted files would cost minutes.
        if (processed.m_PassedOver > 0) {
            ++processed.m_PassedOver;
            processed.m_Full.Add(path, size);
            return true;
        }
        if (processed.m_Offers > processed.m_MaxOffers) {
            processed.m_OverOffers.Add(path, size);
            return true;
        }
        // No tag is that large: refused by its listed size, never opened.
        if (size > kMaxTagFileSize) {
            processed.m_TooLarge.Add(path, size);
            return true;
        }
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
        processed.m_Full.Add(path, size);
        return true;
    }
    // Reserved in the order offered, so that what comes first keeps its bytes.
    if (size > processed.BytesLeft()) {
        processed.m_OverBudget.Add(path, size);
        return true;
    }
    processed.m_Paths.insert(lower);
    processed.m_Reservations[lower] = size;
    processed.m_BytesReserved += size;
    if (known) processed.m_Identities.insert(identity);
    return false;
}

namespace {

// Reads at most limit bytes of a tag file into bytes (what was read stays
// there whatever the outcome); each way it fails is named.
bool ReadTagFile(const std::string& path, uint64_t limit, const ReadTagFileFn& read, std::string& bytes) {
    const int rc = read ? read(path, limit, bytes) : ReadFileUpTo(path, limit, bytes);
    if (rc == kReadFileTooLarge) {
        if (limit < kMaxTagFileSize)
            LogWarning("%s: %s is larger than the %llu bytes all tags may still take: passed over", kMethod,
                       path.c_str(), static_cast<unsigned long long>(limit));
        else
            LogWarning("%s: %s is larger than %llu bytes: passed over", kMethod, path.c_str(),
                       static_cast<unsigned long long>(limit));
        return false;
    }
    if (rc != 0) {
        LogWarning("%s: %s cannot be read: passed over", kMethod, path.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool ParseSoftwareIdentificationTags(CHwRoot& store, CHwIndex& index, const std::string& path, uint64_t limit,
                                     const ReadTagFileFn& read) {
    std::string bytes;
    return ReadTagFile(path, limit, read, bytes) && ParseSoftwareIdentificationTagText(store, index, path, bytes);
}

bool ParseListedTagFile(CHwRoot& store, CHwIndex& index, CTagFileList& processed, const std::string& path,
                        const ReadTagFileFn& read) {
    if (!processed.Paths().count(AsciiLowerCase(path))) return false;
    std::string bytes;
    const bool wasRead = ReadTagFile(path, processed.ReadLimit(path), read, bytes);
    processed.ChargeRead(path, bytes.size());
    return wasRead && ParseSoftwareIdentificationTagText(store, index, path, bytes);
}

void ParseTagFiles(CHwRoot& store, CHwIndex& index, CTagFileList& processed, const ReadTagFileFn& read) {
    for (const std::string& path : processed.Paths()) {
        LogDebug("%s: Tags File location: %s", "CHWWin32::GetSoftwareIdentificationTags", path.c_str());
        ParseListedTagFile(store, index, processed, path, read);
    }
}

bool ParseSoftwareIdentificationTagText(CHwRoot& store, CHwIndex& index, const std::string& path,
                                        const std::string& bytes) {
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
    // Read by characters: 表 ends in 0x5C, and a second byte is no letter.
    const CPathCharacters chars(folder);
    std::string folded;
    folded.reserve(folder.size() + 1);
    bool endsWithSeparator = false;
    size_t i = 0;
    // A leading pair ("\\server", "\\?\") means something else than one.
    for (; i < folder.size() && i < 2 && chars.IsSeparatorAt(i); ++i) {
        folded += '\\';
        endsWithSeparator = true;
    }
    while (i < folder.size()) {
        size_t end = i;
        while (end < folder.size() && !chars.IsSeparatorAt(end)) ++end;
        const size_t length = end - i;
        // "\\.\" names the device space, not the current folder.
        if (length > 0 && (length != 1 || folder[i] != '.' || folded == "\\\\")) {
            if (!folded.empty() && !endsWithSeparator) folded += '\\';
            for (size_t k = i; k < end; ++k) {
                const char c = folder[k];
                folded += c >= 'A' && c <= 'Z' && !chars.IsTrail(k) ? static_cast<char>(c - 'A' + 'a') : c;
            }
            endsWithSeparator = false;
            // "C:\" is the drive's root, "C:" its current folder.
            if (length == 2 && folder[i + 1] == ':' && end < folder.size()) {
                folded += '\\';
                endsWithSeparator = true;
            }
        }
        i = end + 1;
    }
    return folded;
}

namespace {

bool IsDotEntry(const STagFolderEntry& entry) { return entry.name == "." || entry.name == ".."; }

void OfferTagFilesIn(const std::string& directory, CTagFileList& processed, const ListFolderFn& list) {
    // Its files were offered where it was first met.
    if (!processed.IsClosed() && processed.ReachesAFolderAgain(directory)) return;
    list(directory, false, [&](const STagFolderEntry& file) {
        if (HasTagSuffix(file.longName))
            IsTagFileProcessed(processed, JoinPath(directory, file.name), true, file.size);
    });
}

// The data folder's other folders named by the listing of the standard's:
// more are listed again.
constexpr size_t kDataFoldersHeld = 1000;

// Data folders left unread once the list takes no more.
struct SFoldersLeft {
    size_t count = 0;
    std::string first;
    void Add(const std::string& folder, size_t more = 1) {
        if (more > 0 && count == 0) first = folder;
        count += more;
    }
};

void OfferDataFolder(const std::string& folder, CTagFileList& processed, const ListFolderFn& list,
                     SFoldersLeft& left) {
    // Once closed, every further tag would be refused: no more listings.
    if (processed.IsClosed()) left.Add(folder);
    else OfferTagFilesIn(folder, processed, list);
}

}  // namespace

void CollectTagFilesFromDataFolders(const std::string& folder, CTagFileList& processed, const ListFolderFn& list,
                                    const ListedPathFn& listedPath) {
    const std::string listed = listedPath(folder);
    if (listed.empty()) return;
    // Every folder is listed: any user may add folders here, and a bound on
    // them would let planted ones hide a vendor's. Planted tags in folders
    // named otherwise cannot fill the list first: those come after, from
    // the names the first listing kept, and past them from a second one.
    // No more names are kept: there may be hundreds of thousands.
    SFoldersLeft left;
    std::vector<std::string> held;
    std::string firstNotHeld;
    size_t others = 0;
    list(listed, true, [&](const STagFolderEntry& sub) {
        if (IsDotEntry(sub)) return;
        if (IsRegidFolder(sub)) OfferDataFolder(JoinPath(listed, sub.name), processed, list, left);
        else if (others++ < kDataFoldersHeld) held.push_back(sub.name);
        else if (firstNotHeld.empty()) firstNotHeld = sub.name;
    });
    for (const std::string& name : held) OfferDataFolder(JoinPath(listed, name), processed, list, left);
    if (others > held.size()) {
        // Those past the names kept were counted in the first listing.
        if (processed.IsClosed()) {
            left.Add(JoinPath(listed, firstNotHeld), others - held.size());
        } else {
            std::sort(held.begin(), held.end());
            list(listed, true, [&](const STagFolderEntry& sub) {
                if (!IsDotEntry(sub) && !IsRegidFolder(sub) && !std::binary_search(held.begin(), held.end(), sub.name))
                    OfferDataFolder(JoinPath(listed, sub.name), processed, list, left);
            });
        }
    }
    if (left.count == 0) return;
    const std::string why = processed.IsFull()
                                ? "the list of " + std::to_string(processed.Cap()) + " tag files is full"
                                : "the bound of " + std::to_string(processed.MaxOffers()) + " tag paths offered is reached";
    LogWarning("%s: %s; folders passed over from %s on: %lu", "CHWWin32::CollectTagFilesFromDataFolders", why.c_str(),
               left.first.c_str(), static_cast<unsigned long>(left.count));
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
        OfferTagFilesIn(directory, processed, list);
    }
}

void CollectTagFiles(const std::string& dataFolder, const std::set<std::string>& installDirectories,
                     CTagFileList& processed, const ListFolderFn& list, const ListedPathFn& listedPath) {
    CollectTagFilesFromDirectories(installDirectories, processed, list, listedPath);
    if (!dataFolder.empty()) CollectTagFilesFromDataFolders(dataFolder, processed, list, listedPath);
}
