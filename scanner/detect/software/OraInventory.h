// Oracle homes and their components, read from the central inventory's XML
// files, and how they are stored as installed applications.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class CHwIndex;
class CHwRoot;
struct SXmlElement;

// Bounds on what one central inventory makes the scan read and keep: a
// real machine has a few homes of some hundred components each.
constexpr size_t kMaxOracleHomes = 100;
struct SOraBounds {
    size_t components = 20000;                       // over all homes, both lists
    uint64_t fileListBytes = 256u * 1024u * 1024u;   // file lists read, over all components
    size_t files = 1000000;                          // component files kept, over all components
};

struct SOraComponent {
    std::string name;        // "NAME"
    std::string extName;     // "EXT_NAME" content
    std::string version;     // "VER"
    std::string extName2;    // a second copy of the external name
    std::string instLoc;     // "INST_LOC"
    std::string instType;    // "NAME_ID" of the first installation type
    std::string kind;        // never filled by the reader
    std::string xmlInvLoc;   // "XML_INV_LOC" with '\' separators
    std::vector<std::string> files;
};

struct SOraHome {
    std::string path;
    std::vector<SOraComponent> installed;  // "COMP_LIST"
    std::vector<SOraComponent> topLevel;   // "TL_LIST"
};

class CXmlHelper {
public:
    static constexpr uint64_t kMaxXmlFileSize = 0xA00000;  // 10 MB
    // False (with a debug line) for a missing or oversized file.
    static bool CheckXmlFile(const std::string& path);
    // CheckXmlFile, then the file parsed (see XmlTree.h); false when it is
    // refused or is not well-formed XML, which is logged as a warning.
    // bytesRead, when given, grows by what was read.
    static bool LoadXmlFile(const std::string& path, SXmlElement& root, uint64_t* bytesRead = nullptr);
};

// One spelling of a Windows path for comparisons: "." and ".." resolved,
// one separator, upper case.
std::string OracleHomeKey(const std::string& path);

class CSerializer {
public:
    virtual ~CSerializer() = default;
    virtual void Serialize() = 0;
};

class CHwApplicationDetect {
public:
    virtual ~CHwApplicationDetect() = default;
    virtual void DetectApplications() = 0;
    virtual void DetectFileData() = 0;
    void Serialize(CSerializer* serializer) {
        if (serializer) serializer->Serialize();
    }
};

// Finds the central inventory through the registry pointer and the homes
// it lists; keeps what it found for the rest of the process.
class COraPathFinder {
public:
    // The "inst_loc" value of the key, empty when missing.
    using InstLocReader = std::function<std::string(const std::string& key)>;
    explicit COraPathFinder(InstLocReader reader) : m_ReadInstLoc(std::move(reader)) {}

    std::string FindPointerFilePath();
    std::string FindCentralInventoryPath();
    std::vector<std::string> FindOracleHomes();

private:
    InstLocReader m_ReadInstLoc;
    std::string m_PointerKey;
    std::string m_CentralInventory;
    std::vector<std::string> m_Homes;
};

class COraDetect : public CHwApplicationDetect {
public:
    explicit COraDetect(COraPathFinder& finder, SOraBounds bounds = {}) : m_Finder(finder), m_Bounds(bounds) {}
    void DetectApplications() override;
    void DetectFileData() override;
    const std::vector<SOraHome>& GetHomes() const { return m_Homes; }

    // One home's comps.xml into its two lists; false when it is refused.
    static bool ReadHome(const std::string& compsFile, SOraHome& home);
    static std::vector<SOraComponent> ReadComponentList(const SXmlElement* list);
    // Installed components take the installation type of their top-level
    // component (same external name, or that name followed by "patch").
    static void AssignInstallationTypes(SOraHome& home);
    static void RewriteFilePaths(std::vector<std::string>& files, const std::string& home);

private:
    // Keeps the lists within what is left of the component bound.
    void BoundComponents(SOraHome& home);
    // True (logged once) when the file bounds are used up.
    bool FileBoundReached();
    // The component's file list, within what is left of the file bounds.
    void ReadFileList(const std::string& file, std::vector<std::string>& files);
    // The texts of a file list, parsed (and, when refused, warned of) on its
    // first request only: many components may name one file.
    const std::vector<std::string>& ParsedFileList(const std::string& file);

    COraPathFinder& m_Finder;
    const SOraBounds m_Bounds;
    std::vector<SOraHome> m_Homes;
    size_t m_Components = 0;
    uint64_t m_FileListBytes = 0;
    size_t m_Files = 0;
    bool m_FileBoundLogged = false;
    // Each file list read, by its one spelling (OracleHomeKey); empty when
    // refused. Holds no more than the file bounds let be read.
    std::unordered_map<std::string, std::vector<std::string>> m_FileLists;
};

// Enters a file of an installed application in the package index.
using AddPackageFileFn = std::function<void(const std::string& path, int32_t instance)>;

class COraHwSerializer : public CSerializer {
public:
    // index: the installed applications' index to continue; null starts a
    // one-level index at 0. addFile may be empty.
    COraHwSerializer(CHwRoot& store, const std::vector<SOraHome>& homes, CHwIndex* index, AddPackageFileFn addFile);
    ~COraHwSerializer() override;
    void Serialize() override;

private:
    void SerializeComponent(const SOraComponent& component, bool topLevel);

    CHwRoot& m_Store;
    const std::vector<SOraHome>& m_Homes;
    CHwIndex* m_Index;
    CHwIndex* m_OwnIndex = nullptr;
    AddPackageFileFn m_AddFile;
};

// Installed-application values the serializer stores.
namespace appid {
constexpr int32_t kPublisher = 0x13C8;
constexpr int32_t kInstallDir = 0x13C9;
constexpr int32_t kVersion = 0x13CA;
constexpr int32_t kName = 0x161A;
constexpr int32_t kDescription = 0x161B;
constexpr int32_t kPackageType = 0x180C;
constexpr int32_t kPatchAppliedTo = 0x1842;
constexpr int32_t kPackageOracleApp = 9;
constexpr int32_t kPackagePatch = 10;
}  // namespace appid
