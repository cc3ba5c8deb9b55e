// One store criterion of the configuration: stores or excludes what matches.
#pragma once
#include <memory>
#include <string>

#include "core/StoreCriteriaFlags.h"
#include "swscan/QSEBaseWildCard.h"

class CStoreCriterion {
public:
    enum EFlagBit : int32_t {
        kExecutable = 0, kExecutableAttribute = 1, kArchive = 2, kPlugIn = 3, kScanned = 4, kMatches = 5,
        kDirectoryName = 6, kDirectoryNameContains = 7, kSubdirectories = 8, kFilesInArchives = 9,
    };

    CStoreCriterion(bool store, bool file, const CStoreCriteriaFlags& flags, const std::string& fileName,
                    const std::string& dirName, bool temporary);

    // Null unless File is set, "Matches" is set and the file name is not empty.
    const CQSEBaseWildCard* GetMatcher() const { return m_Matcher.get(); }
    const CStoreCriteriaFlags& GetFlags() const { return m_Flags; }

    bool m_Store;
    bool m_File;
    bool m_Temporary;
    std::string m_FileName;
    std::string m_DirName;

private:
    CStoreCriteriaFlags m_Flags;
    std::unique_ptr<CQSEBaseWildCard> m_Matcher;
};
