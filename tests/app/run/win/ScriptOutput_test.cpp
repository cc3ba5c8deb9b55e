// The post-scan script's output reaches the scan file's custom data whole:
// NUL bytes and UTF-16 output (printed by tm_emit_file) as well as plain text.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/TestSupport.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Collects the text of each element with the given tag name, in document order.
std::vector<std::string> Texts(const std::string& xml, const std::string& element) {
    std::vector<std::string> texts;
    // "[^>]*" lets the opening tag carry attributes, and "[^<]*" keeps a match inside one element,
    // so a value that holds another tag is not matched.
    const std::regex pattern("<" + element + "[^>]*>([^<]*)</" + element + ">");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), pattern); it != std::sregex_iterator(); ++it)
        texts.push_back((*it)[1].str());
    return texts;
}

Pairs CustomData(const std::string& xml) {
    const std::vector<std::string> names = Texts(xml, "hwAssetCustomDataName");
    const std::vector<std::string> values = Texts(xml, "hwAssetCustomDataValue");
    Pairs pairs;
    for (size_t i = 0; i < names.size() || i < values.size(); ++i)
        pairs.emplace_back(i < names.size() ? names[i] : "<none>", i < values.size() ? values[i] : "<none>");
    return pairs;
}

// A literal with its NUL bytes.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
    // N - 1 drops only the literal's terminating NUL. Building the string from a plain char
    // pointer would stop at the first inner NUL.
    return std::string(literal, N - 1);
}

std::string Utf16Le(const std::string& ascii, bool mark) {
    // "\xFF\xFE" is the UTF-16 little-endian byte-order mark. After it, each ASCII character is
    // followed by a zero byte.
    std::string bytes = mark ? std::string("\xFF\xFE", 2) : std::string();
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

std::string Utf16Be(const std::string& ascii) {
    // In big endian the mark comes first and the zero byte goes before each character.
    std::string bytes("\xFE\xFF", 2);
    for (char c : ascii) {
        bytes += '\0';
        bytes += c;
    }
    return bytes;
}

TEST(ScriptOutput, NulBytesAndWideTextBecomeWholeNamesAndValues) {
    const std::string emitter = tmtest::WindowsPath(std::string(TM_BINARY_DIR) + "/tests/tm_emit_file.exe");
    ASSERT_TRUE(std::filesystem::exists(emitter)) << emitter;
    const std::string lines = "first=1\r\nsecond=two words\r\nlast=3\r\n";
    const Pairs plain = {{"first", "1"}, {"second", "two words"}, {"last", "3"}};
    // The NUL cases expect the NUL bytes to be dropped, and a line holding only a NUL gives no
    // pair. In the mixed case "first=1\r\n" is 9 bytes, so the wide text starts at the odd offset
    // 9.
    struct Case {
        const char* what;
        std::string bytes;
        Pairs want;
    } cases[] = {
        {"plain", lines, plain},
        {"NUL in a value", Bytes("first=1\r\nnul=x\0y\r\nafter=2\r\n"),
         {{"first", "1"}, {"nul", "xy"}, {"after", "2"}}},
        {"NUL in a name and alone", Bytes("na\0me=v\r\n\0\r\nnext=n\r\n"), {{"name", "v"}, {"next", "n"}}},
        {"UTF-16 with a mark", Utf16Le(lines, true), plain},
        {"UTF-16 without a mark", Utf16Le(lines, false), plain},
        {"UTF-16 big endian", Utf16Be(lines), plain},
        {"narrow, UTF-16 from an odd offset, narrow",
         "first=1\r\n" + Utf16Le("pair=wide\r\nmore=of the wide text\r\n", false) + "last=9\r\n",
         {{"first", "1"}, {"pair", "wide"}, {"more", "of the wide text"}, {"last", "9"}}},
    };
    for (const Case& c : cases) {
        tmtest::TempDir dir;
        const std::string scripts = dir.File("scripts");
        std::filesystem::create_directories(scripts);
        // Each case gets a fresh folder, so one case's script or scan file cannot reach the next.
        tmtest::WriteFileBytes(dir.File("output.bin"), c.bytes.data(), c.bytes.size());
        // The script runs the emitter on the case's bytes. The leading "@" keeps cmd from echoing
        // the command line into the output.
        tmtest::WriteFileText(scripts + "\\postscan.cmd", "@\"" + emitter + "\" \"" + dir.File("output.bin") + "\"\r\n");
        const std::string base = dir.File("scan");
        // The scan is written to base + ".xsf", which is read back as gzip text and searched for
        // its custom data.
        ASSERT_EQ(tmtest::RunScanner("-v \"-scripts:" + scripts + "\" \"-l:" + base + "\""), 0u) << c.what;
        EXPECT_EQ(CustomData(tmtest::ReadGzipText(base + ".xsf")), c.want) << c.what;
    }
}

}  // namespace
