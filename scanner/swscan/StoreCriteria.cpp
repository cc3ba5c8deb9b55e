/*
 * Decides whether directories and files stay in the scan file by walking the shared criteria list
 * in its configured order. IsDirectoryExcluded looks only at directory criteria, and PreCheckFile
 * runs at listing time with only the name and attributes. IsFileExcluded runs once identification
 * has found whether the file is an executable, a plug-in or a listed archive. All three use
 * MatchesDirectory for directory criteria. The first criterion that matches sets excluded to the
 * opposite of its store setting and ends the walk. Every path returns 0, so callers read the
 * outcome only through excluded.
 */
#include "swscan/StoreCriteria.h"

#include "core/TextHelpers.h"

namespace {

using Flag = CStoreCriterion::EFlagBit;

}  // namespace

// kDirectoryName takes precedence over kDirectoryNameContains; a criterion with neither flag never
// matches a directory. Example: with m_DirName "C:\Tools" and kSubdirectories set, "C:\Tools\bin"
// fails the first test but matches the pattern "C:\Tools\*".
bool CStoreCriteria::MatchesDirectory(const CStoreCriterion& criterion, const std::string& path) {
    const CStoreCriteriaFlags& flags = criterion.GetFlags();
    if (flags.IsSet(Flag::kDirectoryName)) {
        if (MatchWildcardNoCase(criterion.m_DirName, path)) return true;
        return flags.IsSet(Flag::kSubdirectories) && MatchWildcardNoCase(criterion.m_DirName + "\\*", path);
    }
    if (flags.IsSet(Flag::kDirectoryNameContains)) return FindNoCase(path, criterion.m_DirName) != std::string::npos;
    return false;
}

// Both storing and excluding directory criteria are considered. With no list, or when no criterion
// matches, excluded stays false.
int32_t CStoreCriteria::IsDirectoryExcluded(const std::string& path, bool& excluded) const {
    excluded = false;
    if (!m_pList) return 0;
    for (const auto& criterion : *m_pList) {
        if (criterion->m_File || !MatchesDirectory(*criterion, path)) continue;
        excluded = !criterion->m_Store;
        return 0;
    }
    return 0;
}

// Whenever this returns before the end, excluded is false, so the file goes on to be opened and
// IsFileExcluded decides later.
int32_t CStoreCriteria::PreCheckFile(const std::string& directory, const std::string& name,
                                     const CffAttribFlags& attributes, bool storeByDefault, bool member,
                                     bool& excluded) const {
    excluded = false;
    if (m_pList) {
        for (const auto& criterion : *m_pList) {
            bool matches = false;
            if (!criterion->m_File) {
                // Only storing directory criteria can decide here.
                if (!criterion->m_Store) continue;
                matches = MatchesDirectory(*criterion, directory);
            } else {
                const CStoreCriteriaFlags& flags = criterion->GetFlags();
                if (flags.IsSet(Flag::kFilesInArchives)) {
                    // Outside archives the test after identification decides.
                    if (!member) return 0;
                    matches = true;
                } else {
                    // A rule for files outside archives never applies to an archive member.
                    if (member) continue;
                    // These rules need the file's contents, which are not known before it is
                    // opened, so the check stops undecided.
                    if (flags.IsSet(Flag::kExecutable) || flags.IsSet(Flag::kArchive) || flags.IsSet(Flag::kPlugIn) ||
                        flags.IsSet(Flag::kScanned))
                        return 0;
                }
                // kMatches runs after the attribute test, so when both flags are set the name test
                // replaces the attribute result.
                if (flags.IsSet(Flag::kExecutableAttribute)) matches = attributes.IsSet(kAttrExecutable);
                if (flags.IsSet(Flag::kMatches) && criterion->GetMatcher())
                    matches = criterion->GetMatcher()->VMatch(name);
            }
            if (matches) {
                excluded = !criterion->m_Store;
                return 0;
            }
        }
    }
    // No criterion matched, so the configured default decides.
    excluded = !storeByDefault;
    return 0;
}

// excluded is not reset, so the caller's value survives when nothing matches.
int32_t CStoreCriteria::IsFileExcluded(const std::string& directory, const std::string& name, bool listedArchive,
                                       bool executable, bool executableAttribute, bool plugIn, bool member,
                                       int32_t stage, bool& excluded) const {
    if (!m_pList) return 0;
    for (const auto& criterion : *m_pList) {
        bool matches = false;
        if (!criterion->m_File) {
            if (!criterion->m_Store) continue;
            matches = MatchesDirectory(*criterion, directory);
        } else {
            const CStoreCriteriaFlags& flags = criterion->GetFlags();
            bool inArchives = flags.IsSet(Flag::kFilesInArchives);
            // kScanned counts as identified for every file; the other flags need the matching fact
            // about the file.
            bool identified = flags.IsSet(Flag::kScanned) || (flags.IsSet(Flag::kExecutable) && executable) ||
                              (flags.IsSet(Flag::kExecutableAttribute) && executableAttribute) ||
                              ((flags.IsSet(Flag::kArchive) || inArchives) && listedArchive) ||
                              (flags.IsSet(Flag::kPlugIn) && plugIn);
            // Example: a kFilesInArchives rule with listedArchive true, member false and stage 0
            // matches the archive itself, even though inArchives differs from member; at any other
            // stage it does not.
            if (identified) matches = inArchives == member || (listedArchive && inArchives && stage == 0);
            // The name test runs only if the identification tests did not match, and only on the
            // same side of the archive boundary as the rule.
            if (!matches && flags.IsSet(Flag::kMatches) && criterion->GetMatcher() && inArchives == member)
                matches = criterion->GetMatcher()->VMatch(name);
        }
        if (matches) {
            excluded = !criterion->m_Store;
            return 0;
        }
    }
    return 0;
}
