#include "app/run/MessageCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/MessageText.h"
#include "core/ScanLogger.h"
#include "swscan/SignatureHashSelfTest.h"

namespace {

// The printf conversions of a text, each as its length modifier and letter ("s", "lu").
std::vector<std::string> Conversions(const std::string& text) {
    std::vector<std::string> found;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        size_t j = i + 1;
        if (j < text.size() && text[j] == '%') {
            i = j;
            continue;
        }
        while (j < text.size() && std::string("-+ #0123456789.").find(text[j]) != std::string::npos) ++j;
        const size_t modifier = j;
        while (j < text.size() && std::string("hlLzjt").find(text[j]) != std::string::npos) ++j;
        if (j < text.size() && std::string("diouxXeEfgGcsp").find(text[j]) != std::string::npos) {
            found.push_back(text.substr(modifier, j + 1 - modifier));
            i = j;
        }
    }
    return found;
}

// What the id's suffix promises the caller passes.
std::vector<std::string> ConversionsBySuffix(const std::string& id) {
    static const std::vector<std::pair<std::string, std::vector<std::string>>> suffixes = {
        {"_ldld", {"ld", "ld"}}, {"_ddd", {"d", "d", "d"}}, {"_ss", {"s", "s"}}, {"_si", {"s", "d"}},
        {"_s", {"s"}},           {"_d", {"d"}},           {"_u", {"lu"}}};
    for (const auto& [suffix, conversions] : suffixes)
        if (id.size() > suffix.size() && id.compare(id.size() - suffix.size(), suffix.size(), suffix) == 0)
            return conversions;
    if (id.rfind("msg_sw", 0) == 0 && id.back() == 'S') return {"s"};
    return {};
}

TEST(MessageCatalogue, FillsAllBuiltinTextsWithUniqueIds) {
    size_t count = 0;
    const SMessageEntry* entries = CMessageCatalogue::BuiltinEntries(&count);
    // The 212 shipped texts, then the scanner's own additions.
    ASSERT_EQ(count, 213u);
    std::set<std::string> ids;
    for (size_t i = 0; i < count; ++i) {
        EXPECT_TRUE(ids.insert(entries[i].m_Id).second) << "duplicate " << entries[i].m_Id;
        EXPECT_EQ(std::string(entries[i].m_Id).rfind("msg_", 0), 0u) << entries[i].m_Id;
    }
    CMessageCatalogue catalogue;
    catalogue.Fill();
    EXPECT_EQ(catalogue.Size(), 213u);
    EXPECT_EQ(std::string(entries[0].m_Id), "msg_scn_fsf_savinglocal");
    EXPECT_EQ(std::string(entries[211].m_Id), "msg_scn_hwd_containers");
    EXPECT_EQ(std::string(entries[212].m_Id), "msg_scn_err_cannot_read_config_s");
}

TEST(MessageCatalogue, LooksUpTextsAndFallsBackToTheId) {
    CMessageCatalogue catalogue;
    catalogue.Fill();
    const std::map<std::string, std::string> cases = {
        {"msg_scn_info_end", "end of scan"},
        {"msg_scn_fsf_lastscanday", " Last scan was %d days ago"},
        {"msg_scn_err_shouldnt_run", "   Scanner should not run today"},
        {"msg_scn_hwtest_failed", " - failed"},
        {"msg_NoDescription", "[No Description]"},
        {"msg_scn_info_endx", "msg_scn_info_endx"},  // misspelt by a caller: the line still shows the id
        {"", ""},
    };
    for (const auto& [id, text] : cases) EXPECT_EQ(catalogue.GetMessageText(id.c_str()), text) << id;
    EXPECT_EQ(catalogue.GetMessageText(nullptr), "");
}

TEST(MessageCatalogue, EmptyTextAndReEntry) {
    CMessageCatalogue catalogue;
    catalogue.Add("msg_x", "");
    EXPECT_EQ(catalogue.GetMessageText("msg_x"), "");  // an empty entry is not a missing one
    catalogue.Add("msg_x", "first");
    catalogue.Add("msg_x", "second");
    EXPECT_EQ(catalogue.GetMessageText("msg_x"), "second");
    EXPECT_EQ(catalogue.Size(), 1u);
}

TEST(MessageCatalogue, ServesTheCoreWhileInstalled) {
    {
        CMessageCatalogue catalogue;
        catalogue.Fill();
        catalogue.InstallAsProvider();
        EXPECT_EQ(GetMessageText("msg_scn_detecting"), "detecting");
        EXPECT_EQ(GetMessageText("msg_unknown"), "msg_unknown");
    }
    // The catalogue is gone: the core must not reach into it any more.
    EXPECT_EQ(GetMessageText("msg_scn_detecting"), "msg_scn_detecting");
}

// Every text takes the printf arguments its id's suffix names; the few ids whose
// suffix does not tell are listed with what their text really takes.
TEST(MessageCatalogue, ConversionsMatchTheIdSuffix) {
    const std::map<std::string, std::vector<std::string>> irregular = {
        {"msg_scn_err_nofilespace_s", {}},
        {"msg_scn_info_exit_d_success", {"d"}},
        {"msg_scn_refilling_from", {"s"}},
        {"msg_scn_fsf_lastscanday", {"d"}},
        {"msg_scn_fsf_refillfile", {"s"}},
    };
    size_t count = 0;
    const SMessageEntry* entries = CMessageCatalogue::BuiltinEntries(&count);
    for (size_t i = 0; i < count; ++i) {
        const std::string id = entries[i].m_Id;
        auto it = irregular.find(id);
        const auto expected = it != irregular.end() ? it->second : ConversionsBySuffix(id);
        EXPECT_EQ(Conversions(entries[i].m_Text), expected) << id << ": " << entries[i].m_Text;
    }
}

TEST(MessageCatalogue, StepAnnouncementsFollowTheHouseStyle) {
    CMessageCatalogue catalogue;
    catalogue.Fill();
    for (const char* id : {"msg_scn_action_prescan", "msg_scn_action_postscan", "msg_scn_action_readparameters",
                           "msg_scn_action_scanningsoftware", "msg_scn_action_hwdetect", "msg_scn_action_saving"})
        EXPECT_EQ(catalogue.GetMessageText(id).rfind(" + ", 0), 0u) << id;
    for (const char* id : {"msg_scn_err_shouldnt_run", "msg_scn_err_uptodate", "msg_scn_fsf_should_run",
                           "msg_scn_refilling_from"})
        EXPECT_EQ(catalogue.GetMessageText(id).rfind("   ", 0), 0u) << id;
}

// A self-test that does not give its known answers logs one error line with
// the catalogue's text, and nothing else, before the run ends with 4.
TEST(MessageCatalogue, FailedSignatureSelfTestLogsItsOneLine) {
    CMessageCatalogue catalogue;
    catalogue.Fill();
    catalogue.InstallAsProvider();
    const SSignatureSelfTestAnswers good = {0x014D30DC, 0xC396349E, 0xD18093CB, 0xB4B45464};
    for (int wrong = 0; wrong < 4; ++wrong) {
        SSignatureSelfTestAnswers answers = good;
        uint32_t* fields[] = {&answers.m_HashAscending, &answers.m_CheckAscending, &answers.m_HashCountDown,
                              &answers.m_CheckCountDown};
        *fields[wrong] ^= 1;
        FILE* console = tmpfile();
        ASSERT_NE(console, nullptr);
        CScanLogger* logger = StartLogging(false, console);
        EXPECT_EQ(SignatureHashSelfTest(answers), 4u) << wrong;
        std::string logged = logger->BufferedText();
        StopLogging();
        fclose(console);
        // The logger's own first line is not the self-test's.
        if (logged.find("Logging started") < logged.find('\n')) logged.erase(0, logged.find('\n') + 1);
        EXPECT_NE(logged.find("Error: Internal error: the signaturing module is not consistent.\r\n"),
                  std::string::npos)
            << logged;
        EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
    }
    EXPECT_EQ(SignatureHashSelfTest(good), 0u);
}

}  // namespace
