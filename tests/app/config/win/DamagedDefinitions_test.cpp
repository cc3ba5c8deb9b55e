// A copy of tallymond.exe whose definitions item (the last appended item, a
// gzip member after its 32-bit length) is damaged must fail the run and say
// so, never save a scan without its hardware part.
#include <gtest/gtest.h>

#include <windows.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/config/ParamTail.h"
#include "core/QSEFileStream.h"
#include "support/TestSupport.h"

namespace {

constexpr int32_t kDefinitionsItem = 5;

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

void PutLe32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::vector<uint8_t> Gzip(const std::string& text) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(text.size())) + 64);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string Gunzip(const std::vector<uint8_t>& member) {
    z_stream z{};
    inflateInit2(&z, 16 + MAX_WBITS);
    z.next_in = const_cast<Bytef*>(member.data());
    z.avail_in = static_cast<uInt>(member.size());
    std::string text;
    char piece[65536];
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(piece);
        z.avail_out = sizeof piece;
        status = inflate(&z, Z_NO_FLUSH);
        text.append(piece, sizeof piece - z.avail_out);
    }
    inflateEnd(&z);
    return text;
}

class DamagedDefinitions : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string built = std::string(TM_BINARY_DIR) + "/scanner/app/tallymond.exe";
        m_Original = tmtest::ReadFileBytes(built);
        ASSERT_GT(m_Original.size(), CParamTail::kSize);
        CQSEFileStream stream(built, "rb");
        CParamTail tail;
        ASSERT_TRUE(tail.Read(stream));
        m_ItemAt = tail.GetItemOffset(kDefinitionsItem);
        ASSERT_GT(m_ItemAt, 0u);
        const uint32_t length = Le32(&m_Original[m_ItemAt]);
        // The definitions item is the last one: the trailer follows it.
        ASSERT_EQ(m_ItemAt + 4 + length + CParamTail::kSize, m_Original.size());
        m_Member.assign(m_Original.begin() + m_ItemAt + 4, m_Original.begin() + m_ItemAt + 4 + length);
        m_Text = Gunzip(m_Member);
        ASSERT_GT(m_Text.size(), 10000u);
    }

    // The program with member in place of the definitions item.
    std::vector<uint8_t> WithMember(const std::vector<uint8_t>& member) const {
        std::vector<uint8_t> exe(m_Original.begin(), m_Original.begin() + m_ItemAt + 4);
        PutLe32(exe, m_ItemAt, static_cast<uint32_t>(member.size()));
        exe.insert(exe.end(), member.begin(), member.end());
        exe.insert(exe.end(), m_Original.end() - CParamTail::kSize, m_Original.end());
        return exe;
    }

    // Runs the copy; its exit code and what it printed.
    uint32_t Run(const std::vector<uint8_t>& exe, std::string& output) {
        const std::string path = m_Dir.File("tallymond.exe");
        std::error_code ec;
        std::filesystem::remove(path, ec);
        tmtest::WriteFileBytes(path, exe.data(), exe.size());
        return tmtest::RunProgramCapture(path, "-v \"-l:" + m_Dir.File("scan") + "\"", output);
    }

    tmtest::TempDir m_Dir;
    std::vector<uint8_t> m_Original;
    uint32_t m_ItemAt = 0;
    std::vector<uint8_t> m_Member;
    std::string m_Text;
};

TEST_F(DamagedDefinitions, UndamagedCopyScans) {
    std::string output;
    EXPECT_EQ(Run(m_Original, output), 0u) << output;
}

TEST_F(DamagedDefinitions, EveryDamageFailsTheRunWithItsReason) {
    struct Case {
        const char* what;
        std::vector<uint8_t> member;
    };
    std::vector<Case> cases;
    std::vector<uint8_t> lowered = m_Member;
    PutLe32(lowered, lowered.size() - 4, static_cast<uint32_t>(m_Text.size() / 2));
    cases.push_back({"ISIZE lowered", lowered});
    cases.push_back({"empty text", Gzip("")});
    cases.push_back({"half the text", Gzip(m_Text.substr(0, m_Text.size() / 2))});
    cases.push_back({"half the text, cut at a line", Gzip(m_Text.substr(0, m_Text.find('\n', m_Text.size() / 2) + 1))});
    std::vector<uint8_t> deflate = m_Member;
    deflate[deflate.size() / 2] ^= 0x5A;
    cases.push_back({"damaged deflate byte", deflate});
    std::vector<uint8_t> header = m_Member;
    header[2] ^= 0xFF;  // the compression method
    cases.push_back({"damaged header byte", header});

    for (const Case& c : cases) {
        std::string output;
        const uint32_t code = Run(WithMember(c.member), output);
        EXPECT_NE(code, 0u) << c.what << "\n" << output;
        EXPECT_NE(code, static_cast<uint32_t>(-999)) << c.what;
        EXPECT_NE(output.find("Error: "), std::string::npos) << c.what << "\n" << output;
        EXPECT_NE(output.find("failed to read hardware definitions"), std::string::npos) << c.what << "\n" << output;
        EXPECT_EQ(output.find("(SUCCESS)"), std::string::npos) << c.what << "\n" << output;
        EXPECT_FALSE(std::filesystem::exists(m_Dir.File("scan.xsf"))) << c.what;
    }
}

}  // namespace
