// A configured line in a double-byte code page splits where the program's
// parser splits its wide form: lines made of characters whose second byte
// is a backslash, "@", "[" or "|", beside the ones that matter to the split.
#include <gtest/gtest.h>
#include <iconv.h>

#include <wx/cmdline.h>

#include <random>
#include <string>
#include <vector>

#include "core/CommandLineArguments.h"
#include "support/DoubleByteCodePage.h"

namespace {

std::string Convert(const std::string& text, const char* from, const char* to) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return "<no converter>";
    std::string out(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size(), outLeft = out.size();
    char* outPos = out.data();
    const size_t rc = iconv(cd, &in, &inLeft, &outPos, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) return "<not convertible>";
    out.resize(out.size() - outLeft);
    return out;
}

std::vector<std::string> ParserArguments(const std::string& utf8Line) {
    std::vector<std::string> values;
    for (const wxString& a : wxCmdLineParser::ConvertStringToArgs(wxString::FromUTF8(utf8Line), wxCMD_LINE_SPLIT_DOS))
        values.push_back(a.utf8_string());
    return values;
}

struct CodePage {
    const char* name;
    LeadByteTest leadBytes;
    // UTF-8 characters whose second byte in this code page reads as ASCII.
    std::vector<std::string> doubleByte;
};

TEST(CommandLineArgumentsCodePages, AgreeWithTheParserInEveryDoubleByteCodePage) {
    const CodePage pages[] = {
        // 表 ソ 予 (0x5C), ー ゼ (0x5B), ポ (0x7C), the ideographic blank and ァ (0x40)
        {"CP932", tmtest::IsLeadByte932, {"表", "ソ", "予", "ー", "ゼ", "ポ", "\u3000", "ァ"}},
        // 乗 刓 (0x5C), 乕 (0x5B), 亅 (0x7C), 丂 (0x40)
        {"CP936", tmtest::IsLeadByte936, {"乗", "刓", "乕", "亅", "丂"}},
        // 許 功 蓋 么 (0x5C), 久 (0x5B), ㄍ (0x7C), 一 (0x40)
        {"CP950", tmtest::IsLeadByte936, {"許", "功", "蓋", "么", "久", "ㄍ", "一"}},
    };
    const std::vector<std::string> single = {"a", ":", "@", " ", "\t", "\"", "\\"};
    std::mt19937 random(20261217);
    for (const CodePage& page : pages) {
        for (const std::string& c : page.doubleByte) {
            const std::string bytes = Convert(c, "UTF-8", page.name);
            ASSERT_EQ(bytes.size(), 2u) << page.name << " " << c;
            ASSERT_TRUE(page.leadBytes(static_cast<uint8_t>(bytes[0])) && bytes[1] > 0 && bytes[1] < 0x7F)
                << page.name << " " << c;
        }
        const tmtest::ScopedLeadBytes leadBytes(page.leadBytes);
        for (int round = 0; round < 5000; ++round) {
            std::string utf8;
            for (int n = random() % 14; n > 0; --n)
                utf8 += random() % 2 ? page.doubleByte[random() % page.doubleByte.size()] : single[random() % single.size()];
            const std::string line = Convert(utf8, "UTF-8", page.name);
            std::vector<std::string> values;
            for (const SCommandLineArgument& a : SplitCommandLineArguments(line)) {
                values.push_back(Convert(a.value, page.name, "UTF-8"));
                ASSERT_EQ(a.sources.size(), a.value.size());
                for (size_t k = 0; k < a.value.size(); ++k) ASSERT_EQ(line[a.sources[k]], a.value[k]) << utf8;
            }
            ASSERT_EQ(values, ParserArguments(utf8)) << page.name << " [" << utf8 << "]";
        }
    }
}

}  // namespace
