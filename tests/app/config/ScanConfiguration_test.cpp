/*
 * Checks CScanConfiguration's rules, each case on a fresh object. Directory exclusions become
 * temporary store criteria placed ahead of the rest, and RemoveTemporaryStoreCriteria drops them
 * again. AllSavesSucceeded weighs the save flags set against the saves that succeeded.
 * ApplyEmbeddedRule clears three flags unless signatures are collected, and criteria build a
 * matcher only in some cases.
 */
#include <gtest/gtest.h>

#include "app/config/ScanConfiguration.h"

namespace {

TEST(ScanConfiguration, ExcludedDirectoriesGoFirstWithoutTrailingSeparator) {
    CScanConfiguration c;
    // No store criteria in the document: the exclusion still lands.
    c.AddExcludedDirectory("C:\\old\\");
    ASSERT_TRUE(c.m_StoreCriteria);
    CStoreCriteriaFlags flags;
    c.m_StoreCriteria->push_back(std::make_unique<CStoreCriterion>(true, true, flags, "*.ini", "", false));
    c.AddExcludedDirectory("D:\\tmp");
    // A bare separator and an empty name add nothing, so the count stays at three: two exclusions
    // plus *.ini.
    c.AddExcludedDirectory("\\");
    c.AddExcludedDirectory("");
    ASSERT_EQ(c.m_StoreCriteria->size(), 3u);
    EXPECT_EQ((*c.m_StoreCriteria)[0]->m_DirName, "D:\\tmp");
    EXPECT_EQ((*c.m_StoreCriteria)[1]->m_DirName, "C:\\old");
    EXPECT_TRUE((*c.m_StoreCriteria)[1]->m_Temporary);
    EXPECT_TRUE((*c.m_StoreCriteria)[1]->GetFlags().IsSet(CStoreCriterion::kDirectoryName));
    EXPECT_TRUE((*c.m_StoreCriteria)[1]->GetFlags().IsSet(CStoreCriterion::kSubdirectories));
    // Only criteria marked temporary go, so the *.ini criterion is left alone.
    c.RemoveTemporaryStoreCriteria();
    ASSERT_EQ(c.m_StoreCriteria->size(), 1u);
    EXPECT_EQ((*c.m_StoreCriteria)[0]->m_FileName, "*.ini");
}

TEST(ScanConfiguration, AllSavesSucceeded) {
    // One row per case: the flags set, which saves succeeded, and the expected result. With
    // SaveLocal and EnableDeltaScanFiles set, a local save alone is not enough.
    struct Case {
        std::vector<int32_t> flags;
        bool local, offsite, delta, expected;
    } const cases[] = {
        {{}, false, false, false, true},
        {{kCfgFlagSaveLocal}, true, false, false, true},
        {{kCfgFlagSaveLocal}, false, false, false, false},
        {{kCfgFlagSaveLocal, kCfgFlagEnableDeltaScanFiles}, true, false, false, false},
        {{kCfgFlagSaveOffsite}, true, false, true, false},
        {{kCfgFlagSaveLocal, kCfgFlagSaveOffsite, kCfgFlagEnableDeltaScanFiles}, true, true, true, true},
    };
    for (const Case& k : cases) {
        CScanConfiguration c;
        for (int32_t f : k.flags) c.m_Flags.SetBit(f);
        c.m_LocalSaved = k.local;
        c.m_OffsiteSaved = k.offsite;
        c.m_DeltaSaved = k.delta;
        EXPECT_EQ(c.AllSavesSucceeded(), k.expected);
    }
}

TEST(ScanConfiguration, EmbeddedRuleNeedsCollectSignatures) {
    CScanConfiguration c;
    // Without CollectSignatures all three flags are cleared; with it, ProcessArchives survives.
    for (int32_t f : {kCfgFlagProcessArchives, kCfgFlagIdentifyExecutables, kCfgFlagCollectExeVersion}) c.m_Flags.SetBit(f);
    c.ApplyEmbeddedRule();
    EXPECT_FALSE(c.HasFlag(kCfgFlagProcessArchives) || c.HasFlag(kCfgFlagIdentifyExecutables) ||
                 c.HasFlag(kCfgFlagCollectExeVersion));
    CScanConfiguration d;
    d.m_Flags.SetBit(kCfgFlagCollectSignatures);
    d.m_Flags.SetBit(kCfgFlagProcessArchives);
    d.ApplyEmbeddedRule();
    EXPECT_TRUE(d.HasFlag(kCfgFlagProcessArchives));
}

// A semicolon makes a file criterion's matcher accept any of its parts. A store criterion gives a
// matcher only with kMatches set, a non-empty file name and a true second constructor argument;
// otherwise GetMatcher returns null.
TEST(ScanConfiguration, FileCriterionMatcherFollowsSemicolon) {
    CFileCriteriaFlags flags;
    CFileCriterion multi("*.exe;*.dll", flags, 0, 0);
    CFileCriterion single("*.exe", flags, 0, 0);
    EXPECT_TRUE(multi.GetMatcher().Match("a.dll"));
    EXPECT_FALSE(single.GetMatcher().Match("a.dll"));
    CStoreCriteriaFlags none, matches;
    matches.SetBit(CStoreCriterion::kMatches);
    EXPECT_EQ(CStoreCriterion(true, true, none, "*.ini", "", false).GetMatcher(), nullptr);
    EXPECT_EQ(CStoreCriterion(true, true, matches, "", "", false).GetMatcher(), nullptr);
    EXPECT_EQ(CStoreCriterion(true, false, matches, "*.ini", "", false).GetMatcher(), nullptr);
    EXPECT_NE(CStoreCriterion(true, true, matches, "*.ini", "", false).GetMatcher(), nullptr);
}

}  // namespace
