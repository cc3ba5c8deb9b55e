// The open directory of the software scan against the configuration's store
// criteria and the local override rules.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "swscan/ExeBuilder.h"
#include "swscan/ListedDirSearch.h"
#include "swscan/QSEOpenDirectoryEntry.h"
#include "swscan/StoreCriterion.h"

using tmtest::Dir;
using tmtest::File;
using Open = CQSEOpenDirectoryEntry;

namespace {

// Builds a store criterion from the store and file choices, the flag bits to set and either a file
// pattern or a directory name; the final constructor argument stays false in every call here.
std::unique_ptr<CStoreCriterion> Criterion(bool store, bool file, std::vector<int32_t> bits, const std::string& fileName,
                                           const std::string& dirName) {
    CStoreCriteriaFlags flags;
    for (int32_t bit : bits) flags.SetBit(bit);
    return std::make_unique<CStoreCriterion>(store, file, flags, fileName, dirName, false);
}

TEST(OpenDirectoryStoreCriteria, ListingFiltersByCriteriaAndOverrideRules) {
    CStoreCriteria::List criteria;
    // One rule excludes by directory name and one by file pattern; with storeByDefault set, every
    // other entry is stored.
    criteria.push_back(Criterion(false, false, {CStoreCriterion::kDirectoryName}, "", "C:\\Temp"));
    criteria.push_back(Criterion(false, true, {CStoreCriterion::kMatches}, "*.tmp", ""));
    struct {
        const char* what;
        const char* included;  // directory the override rules include
        std::vector<bool> filtered;  // Temp, Keep, a.tmp, b.txt
    } cases[] = {
        {"criteria only", "", {true, false, true, false}},
        {"override includes the excluded directory", "C:\\Temp", {false, false, true, false}},
    };
    for (const auto& c : cases) {
        tmtest::SListingFactory factory;
        // The root listing is asked for with the pattern C:\*, so that is the only key the factory
        // needs.
        factory.listings["C:\\*"] = {Dir("Temp"), Dir("Keep"), File("a.tmp"), File("b.txt")};
        Open::SServices services;
        services.createDirSearch = factory.Make();
        services.storeByDefault = true;
        services.storeCriteria = &criteria;
        std::string included = c.included;
        // Tracing the cases: with an empty included path Temp stays filtered, while with C:\Temp
        // the override lifts the directory exclusion; a.tmp is filtered by its file rule either
        // way.
        services.isDirIncluded = [included](const std::string& path) { return path == included; };
        CQSEDirectoryEntry root;
        root.InitialiseRootDir("C:");
        Open open(&root, services);
        std::vector<bool> filtered;
        int32_t kind = -1;
        bool isFiltered = false;
        while (open.IsMore(kind, isFiltered) == 0 && kind != Open::kKindEnd) filtered.push_back(isFiltered);
        EXPECT_EQ(c.filtered, filtered) << c.what;
    }
}

TEST(OpenDirectoryStoreCriteria, IdentificationDecidesAnExecutableCriterion) {
    CStoreCriteria::List criteria;
    // An executable test cannot be settled from the name, so at listing time both files are left
    // stored.
    criteria.push_back(Criterion(false, true, {CStoreCriterion::kExecutable}, "", ""));
    exebuild::SPeOptions pe;
    // BuildPe writes these options out as the bytes of tool.dll, so identification finds an
    // executable while notes.txt stays plain text.
    pe.languages = {{0x409, exebuild::VersionData({{u"040904b0", {{u"CompanyName", u"Tally Works"}}}})}};
    tmtest::SListingFactory factory;
    factory.listings["C:\\*"] = {File("tool.dll", exebuild::BuildPe(pe)), File("notes.txt")};
    Open::SServices services;
    services.createDirSearch = factory.Make();
    services.storeByDefault = true;
    services.storeCriteria = &criteria;
    CQSEDirectoryEntry root;
    root.InitialiseRootDir("C:");
    Open open(&root, services);
    std::vector<bool> before, after;
    int32_t kind = -1;
    bool filtered = false;
    while (open.IsMore(kind, filtered) == 0 && kind != Open::kKindEnd) {
        // Each entry is opened, tested, identified, tested again and closed, in that order.
        ASSERT_EQ(0, open.OpenFile());
        // The argument is 0 before Identify and 1 after it; only tool.dll changes, from stored to
        // excluded.
        before.push_back(open.IsExcludedFromStore(0));
        ASSERT_EQ(0, open.Identify());
        after.push_back(open.IsExcludedFromStore(1));
        open.CloseFile();
    }
    EXPECT_EQ((std::vector<bool>{false, false}), before);
    EXPECT_EQ((std::vector<bool>{true, false}), after);
}

}  // namespace
