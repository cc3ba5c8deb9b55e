/*
 * Reads Oracle's central inventory and turns it into installed-application records. COraPathFinder
 * finds the inventory folder through a registry value and lists the distinct homes named in its
 * inventory.xml. COraDetect reads each home's comps.xml into top-level and installed component
 * lists in DetectApplications, then reads each component's fastCopyLog.xml file list in
 * DetectFileData, so DetectFileData only sees the homes that the first call kept. Counters on
 * COraDetect for components, bytes and files hold SOraBounds over all homes together.
 * COraHwSerializer writes every component to the store, top-level ones before installed ones in
 * each home, and advances the shared index once per component.
 */
#include "detect/software/OraInventory.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <set>

#include "core/CodePage.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/PathHelpers.h"
#include "core/ScanLogger.h"
#include "core/TextHelpers.h"
#include "detect/software/XmlTree.h"


namespace {

// Inventory paths are Windows paths; the native build reads its test files
// through the host's separator.
std::string HostPath(std::string path) {
#ifndef _WIN32
    // Only the separators change; on Windows the path is used as given.
    std::replace(path.begin(), path.end(), '\\', '/');
#endif
    return path;
}

std::string Trim(const std::string& text) {
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    // An empty or all-blank text gives an empty string, so the substring below never works from
    // npos.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
    if (what.empty()) return;
    // The search resumes after the inserted text, so a replacement is never scanned again; for
    // example "a//b" with "//" replaced by "/" becomes "a/b".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// Texts as the rest of the scan keeps them.
std::string Attribute(const SXmlElement& element, const char* name) {
    const std::string* value = element.Attribute(name);
    // A missing attribute reads as an empty string, so callers never handle null.
    return value ? Utf8ToAnsi(*value) : std::string();
}

bool IsDirectory(const std::string& path) {
    // The error_code overload turns a missing or unreadable path into false instead of an
    // exception.
    std::error_code ec;
    return std::filesystem::is_directory(HostPath(path), ec);
}

}  // namespace

bool CXmlHelper::CheckXmlFile(const std::string& path) {
    static const char* const kMethod = "CXmlHelper::CheckXmlFile";
    std::error_code ec;
    const std::string host = HostPath(path);
    // Anything other than a regular file, including a directory, is refused before its size is
    // asked for.
    if (!std::filesystem::is_regular_file(host, ec)) {
        LogDebug("%s: The XML file [%s] does not exist!", kMethod, path.c_str());
        return false;
    }
    const uintmax_t size = std::filesystem::file_size(host, ec);
    // A failed size query is refused in the same way as an oversized file.
    if (ec || size > kMaxXmlFileSize) {
        LogDebug("%s: The XML file [%s] is bigger than 10MB!", kMethod, path.c_str());
        return false;
    }
    return true;
}

bool CXmlHelper::LoadXmlFile(const std::string& path, SXmlElement& root, uint64_t* bytesRead) {
    if (!CheckXmlFile(path)) return false;
    std::string bytes;
    const bool read = ReadFileCapped(HostPath(path), kMaxXmlFileSize, bytes);
    // The count grows by whatever was read even when the read or the parse fails, so byte bounds
    // also charge refused files.
    if (bytesRead) *bytesRead += bytes.size();
    if (!read) return false;
    std::string why;
    if (!ParseXmlTree(bytes, root, &why)) {
        // The inventory lies in folders users can write, as tags do: a file
        // built to break the reader is worth a line in every log.
        LogWarning("%s: %s passed over: %s", "CXmlHelper::LoadXmlFile", path.c_str(), why.c_str());
        return false;
    }
    return true;
}

std::string OracleHomeKey(const std::string& path) { return FoldCase(NormalizeWindowsPath(path, "")); }

std::string COraPathFinder::FindPointerFilePath() {
    if (m_PointerKey.empty()) {
        // A fixed key, set on the first call and returned unchanged after that.
        m_PointerKey = "HKEY_LOCAL_MACHINE\\Software\\Oracle";
        LogDebug("%s: Oracle Pointer File Path is: %s.", "COraPathFinder::FindPointerFilePath", m_PointerKey.c_str());
    }
    return m_PointerKey;
}

std::string COraPathFinder::FindCentralInventoryPath() {
    // Without a reader the path stays empty; an empty answer is not cached, so the next call asks
    // the reader again.
    if (m_CentralInventory.empty() && m_ReadInstLoc) {
        m_CentralInventory = m_ReadInstLoc(FindPointerFilePath());
        LogDebug("%s: Oracle Central Inventory Path is: %s.", "COraPathFinder::FindCentralInventoryPath",
                 m_CentralInventory.c_str());
    }
    return m_CentralInventory;
}

std::vector<std::string> COraPathFinder::FindOracleHomes() {
    // A non-empty list is the cached answer; an empty one is worked out again on each call.
    if (!m_Homes.empty()) return m_Homes;
    const std::string inventory = FindCentralInventoryPath();
    if (inventory.empty()) return m_Homes;
    SXmlElement root;
    // The path is built with backslashes; HostPath inside LoadXmlFile converts them on other
    // hosts.
    if (!CXmlHelper::LoadXmlFile(inventory + "\\ContentsXML\\inventory.xml", root)) return m_Homes;
    const SXmlElement* list = root.Child("HOME_LIST");
    if (!list) return m_Homes;
    static const char* const kMethod = "COraPathFinder::FindOracleHomes";
    // Each home once, whatever its spelling: every visit reads its files again.
    std::set<std::string> seen;
    size_t repeated = 0;
    for (const auto& home : list->children) {
        const std::string* loc = home->Attribute("LOC");
        if (!loc) continue;
        std::string path = Utf8ToAnsi(*loc);
        // Duplicates are judged by OracleHomeKey, so "C:\app\x\..\db" and "c:\APP\db" count as one
        // home: the second is counted as repeated and is not stored.
        if (!seen.insert(OracleHomeKey(path)).second) {
            ++repeated;
            continue;
        }
        // This check runs only when a further distinct home turns up, so exactly kMaxOracleHomes
        // homes are kept without a warning.
        if (m_Homes.size() == kMaxOracleHomes) {
            LogWarning("%s: more than %d Oracle homes listed, the rest passed over", kMethod,
                       static_cast<int>(kMaxOracleHomes));
            break;
        }
        // The spelling from the inventory is stored, not the key, because it is used to open the
        // home's files.
        m_Homes.push_back(std::move(path));
        LogDebug("%s: Oracle Home Path is: %s.", kMethod, m_Homes.back().c_str());
    }
    if (repeated) LogDebug("%s: %d repeated Oracle home(s) passed over.", kMethod, static_cast<int>(repeated));
    return m_Homes;
}

std::vector<SOraComponent> COraDetect::ReadComponentList(const SXmlElement* list) {
    std::vector<SOraComponent> components;
    if (!list) return components;
    for (const auto& node : list->children) {
        SOraComponent c;
        c.name = Attribute(*node, "NAME");
        c.version = Attribute(*node, "VER");
        c.xmlInvLoc = Attribute(*node, "XML_INV_LOC");
        // Forward slashes become backslashes, so the path built in DetectFileData uses one kind of
        // separator.
        std::replace(c.xmlInvLoc.begin(), c.xmlInvLoc.end(), '/', '\\');
        c.instLoc = Attribute(*node, "INST_LOC");
        if (const SXmlElement* ext = node->Child("EXT_NAME")) c.extName = Utf8ToAnsi(ext->text);
        c.extName2 = c.extName;
        if (const SXmlElement* types = node->Child("INST_TYPE_LIST"); types && !types->children.empty())
            c.instType = Attribute(*types->children.front(), "NAME_ID");
        components.push_back(std::move(c));
    }
    return components;
}

void COraDetect::AssignInstallationTypes(SOraHome& home) {
    std::vector<std::string> topNames;
    topNames.reserve(home.topLevel.size());
    for (const SOraComponent& top : home.topLevel) topNames.push_back(AsciiLowerCase(top.extName));
    for (SOraComponent& installed : home.installed) {
        // The type is cleared first, so an installed component with no matching top-level one ends
        // with an empty type.
        installed.instType.clear();
        const std::string name = AsciiLowerCase(installed.extName);
        for (size_t t = 0; t < topNames.size(); ++t) {
            const SOraComponent& top = home.topLevel[t];
            const std::string& topName = topNames[t];
            // An empty name would be contained in every name.
            if (topName.empty()) continue;
            bool match = name == topName;
            if (!match && name.find(topName) != std::string::npos) {
                std::string rest = name;
                ReplaceAll(rest, topName, "");
                // Example: a top-level "Oracle Database" and an installed "Oracle Database Patch"
                // lower to "oracle database" and "oracle database patch"; removing the top-level
                // name leaves " patch", which trims to "patch" and matches, while "Oracle Database
                // Client" leaves "client" and does not match.
                match = Trim(rest) == "patch";
            }
            // There is no break: when several top-level components match, the last one in the list
            // decides.
            if (match) installed.instType = top.instType;
        }
    }
}

bool COraDetect::ReadHome(const std::string& compsFile, SOraHome& home) {
    SXmlElement root;
    if (!CXmlHelper::LoadXmlFile(compsFile, root)) return false;
    // A missing list gives an empty vector through ReadComponentList's null check.
    home.topLevel = ReadComponentList(root.Child("TL_LIST"));
    home.installed = ReadComponentList(root.Child("COMP_LIST"));
    return true;
}

void COraDetect::BoundComponents(SOraHome& home) {
    const size_t found = home.topLevel.size() + home.installed.size();
    // This cannot underflow: DetectApplications stops once the counter equals the bound, and this
    // method never adds more than left.
    const size_t left = m_Bounds.components - m_Components;
    if (found > left) {
        LogWarning("%s: more than %d Oracle components, the rest passed over from %s", "COraDetect::DetectApplications",
                   static_cast<int>(m_Bounds.components), home.path.c_str());
        // Top-level components are kept first. Example: with a bound of 20000 and 19990 already
        // read, a home with 4 top-level and 20 installed components leaves 10; all 4 top-level
        // ones stay and the installed list is cut to 6.
        home.topLevel.resize(std::min(home.topLevel.size(), left));
        home.installed.resize(left - home.topLevel.size());
    }
    m_Components += home.topLevel.size() + home.installed.size();
}

void COraDetect::DetectApplications() {
    static const char* const kMethod = "COraDetect::DetectApplications";
    for (const std::string& path : m_Finder.FindOracleHomes()) {
        // Equality is the only end case, because BoundComponents caps the counter at the bound.
        if (m_Components == m_Bounds.components) {
            LogWarning("%s: %d Oracle components read, the further homes passed over", kMethod,
                       static_cast<int>(m_Components));
            break;
        }
        // A home whose folder is missing, or whose comps.xml is refused, is skipped without
        // touching the component count.
        if (!IsDirectory(path)) continue;
        SOraHome home;
        home.path = path;
        if (!ReadHome(path + "\\inventory\\ContentsXML\\comps.xml", home)) continue;
        // Bounding comes before type assignment, so only kept components are matched.
        BoundComponents(home);
        AssignInstallationTypes(home);
        LogDebug("%s: Found %d top level component(s) and %d installed component(s)!\n", kMethod,
                 static_cast<int>(home.topLevel.size()), static_cast<int>(home.installed.size()));
        m_Homes.push_back(std::move(home));
    }
    LogDebug("%s: Found %d Oracle(s)!\n", kMethod, static_cast<int>(m_Homes.size()));
}

void COraDetect::RewriteFilePaths(std::vector<std::string>& files, const std::string& home) {
    for (std::string& file : files) {
        // Example with home "C:\o": "%ORACLE_HOME%/bin//x.dll" collapses to
        // "%ORACLE_HOME%/bin/x.dll", becomes "C:\o/bin/x.dll", and ends as "C:\o\bin\x.dll"; the
        // slash pass runs last, so it also turns any '/' in the home.
        ReplaceAll(file, "//", "/");
        ReplaceAll(file, "%ORACLE_HOME%", home);
        std::replace(file.begin(), file.end(), '/', '\\');
    }
}

void COraDetect::DetectFileData() {
    for (SOraHome& home : m_Homes) {
        // Installed components come before top-level ones, so they get their files first when the
        // file bounds run out.
        for (auto* list : {&home.installed, &home.topLevel}) {
            for (SOraComponent& component : *list) {
                // No separator is inserted between xmlInvLoc and the file name.
                ReadFileList(home.path + "\\inventory\\" + component.xmlInvLoc + "fastCopyLog.xml", component.files);
                RewriteFilePaths(component.files, home.path);
            }
        }
    }
}

bool COraDetect::FileBoundReached() {
    // Reaching either bound ends the reading; the byte bound is only checked here, before a list,
    // so one list may cross it.
    if (m_FileListBytes < m_Bounds.fileListBytes && m_Files < m_Bounds.files) return false;
    if (!m_FileBoundLogged)
        LogWarning("%s: %llu bytes and %d files of Oracle file lists read, the rest passed over",
                   "COraDetect::DetectFileData", static_cast<unsigned long long>(m_FileListBytes),
                   static_cast<int>(m_Files));
    m_FileBoundLogged = true;
    return true;
}

void COraDetect::ReadFileList(const std::string& file, std::vector<std::string>& files) {
    if (FileBoundReached()) return;
    for (const std::string& text : ParsedFileList(file)) {
        // This is checked per text, so a component's list can stop part-way; each kept copy
        // counts, even when several components share one cached list.
        if (m_Files >= m_Bounds.files) return;
        files.push_back(text);
        ++m_Files;
    }
}

const std::vector<std::string>& COraDetect::ParsedFileList(const std::string& file) {
    // try_emplace inserts an empty entry first, so a refused or unparsable file stays cached as
    // empty and is not read again; references into an unordered_map survive later insertions, so
    // the returned reference stays valid.
    const auto [at, added] = m_FileLists.try_emplace(OracleHomeKey(file));
    std::vector<std::string>& texts = at->second;
    if (!added) return texts;
    SXmlElement root;
    // A file that crosses the byte bound is still taken whole: at most one
    // file list more than the bound.
    if (!CXmlHelper::LoadXmlFile(file, root, &m_FileListBytes)) return texts;
    // The texts are the root's grandchildren, each trimmed; deeper or shallower elements are not
    // read.
    for (const auto& a : root.children)
        for (const auto& b : a->children) {
            // A single list holds at most the file bound of texts.
            if (texts.size() >= m_Bounds.files) return texts;
            texts.push_back(Trim(Utf8ToAnsi(b->text)));
        }
    return texts;
}

namespace {
// Instance numbers (+1) of the components a patch may name; filled only
// when the components carry a kind.
std::unordered_map<std::string, int32_t>& KindMap() {
    // The map is function-local and static, so it outlives each serializer and is shared by all of
    // them; it reserves 100 buckets on first use.
    static std::unordered_map<std::string, int32_t> map(100);
    return map;
}
const std::string kOracleServer = "oracle.server";
}  // namespace

COraHwSerializer::COraHwSerializer(CHwRoot& store, const std::vector<SOraHome>& homes, CHwIndex* index,
                                   AddPackageFileFn addFile)
    : m_Store(store), m_Homes(homes), m_Index(index), m_AddFile(std::move(addFile)) {
    if (!m_Index) {
        // This index is owned here and deleted in the destructor; an index passed in is never
        // deleted.
        m_OwnIndex = new CHwIndex(1);
        m_OwnIndex->SetAt(1, 0);
        m_Index = m_OwnIndex;
    }
}

COraHwSerializer::~COraHwSerializer() { delete m_OwnIndex; }

void COraHwSerializer::Serialize() {
    for (const SOraHome& home : m_Homes) {
        for (const SOraComponent& c : home.topLevel) SerializeComponent(c, true);
        for (const SOraComponent& c : home.installed) SerializeComponent(c, false);
    }
}

void COraHwSerializer::SerializeComponent(const SOraComponent& c, bool topLevel) {
    // The instance is the index's value at its last level, read before IncrementLast moves it on.
    const int32_t n = m_Index->GetAt(m_Index->GetLevelCount());
    int32_t packageType = appid::kPackageOracleApp;
    int32_t appliedTo = -1;
    const std::string kind = AsciiLowerCase(c.kind);
    auto& map = KindMap();
    // Top-level patchsets look up the server entry, while installed patches look up a component
    // with their own name.
    const std::string& key = topLevel ? kOracleServer : c.name;
    // A top-level "oracle.server" component clears the map, so patches met after it resolve only
    // against components entered since then.
    if (topLevel && c.name == kOracleServer && kind == "comp") {
        map.clear();
        // The map stores the instance plus one. Example: at instance 4 the entry is 5, and a later
        // top-level patchset stores 5 as the instance it applies to; -1 remains when no entry is
        // found.
        map[kOracleServer] = n + 1;
    } else if (!topLevel && kind == "comp") {
        map[c.name] = n + 1;
    } else if ((topLevel && kind == "patchset") || (!topLevel && kind == "patch")) {
        packageType = appid::kPackagePatch;
        if (auto it = map.find(key); it != map.end()) appliedTo = it->second;
    }
    m_Store.AddEnum(appid::kPackageType, m_Index, packageType);
    m_Store.AddInt(appid::kPatchAppliedTo, m_Index, appliedTo);
    // " (TL)" marks top-level entries, so the two lists stay apart by name.
    m_Store.AddString(appid::kName, m_Index, c.extName + (topLevel ? " (TL)" : ""));
    m_Store.AddString(appid::kVersion, m_Index, c.version);
    m_Store.AddString(appid::kDescription, m_Index, c.instType);
    m_Store.AddString(appid::kPublisher, m_Index, "Oracle");
    m_Store.AddString(appid::kInstallDir, m_Index, c.instLoc);
    if (m_AddFile)
        for (const std::string& file : c.files) m_AddFile(Trim(file), n);
    m_Index->IncrementLast();
}
