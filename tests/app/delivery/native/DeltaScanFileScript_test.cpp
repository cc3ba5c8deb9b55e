// Delta scan files checked by an independent python3 script
// (tests/app/data/dsf_check.py): header fields, header and block CRC-16s.
#include <gtest/gtest.h>

#include <string>

#include <zlib.h>

#include "app/delivery/DeltaScanWriter.h"
#include "app/scanfile/ScanLikeXml.h"
#include "support/TestSupport.h"

namespace {

void WriteGzip(const std::string& path, const std::string& text) {
    gzFile f = gzopen(path.c_str(), "wb6");
    ASSERT_NE(f, nullptr);
    if (!text.empty()) {
        ASSERT_EQ(gzwrite(f, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
    }
    ASSERT_EQ(gzclose(f), Z_OK);
}

std::string Script() { return std::string(TM_SOURCE_DIR) + "/tests/app/data/dsf_check.py"; }

TEST(DeltaScanFileScript, IndependentCheckOfHeaderAndBlocks) {
    if (!tmtest::HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
    tmtest::TempDir dir;
    const scanxml::Document doc = scanxml::Generate(90, 400000);
    struct Case {
        const char* name;
        std::string oldXml, newXml;
    };
    const Case cases[] = {
        {"small change", doc.Text(), scanxml::Edit(doc, 91, 1.0).Text()},
        {"large change", doc.Text(), scanxml::Edit(doc, 92, 30.0).Text()},
        {"empty previous", "", scanxml::Generate(93, 100000).Text()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteGzip(dir.File("oldscan$.xsf"), c.oldXml);
        WriteGzip(dir.File("PC1.xsf"), c.newXml);
        CDeltaScanWriter writer(dir.File("oldscan$.xsf"), dir.File("PC1.xsf"), dir.File("PC1.dsf"));
        ASSERT_TRUE(writer.Write()) << writer.GetErrorText();
        std::string out;
        const int rc = tmtest::RunCommand("python3 " + Script() + " '" + dir.File("PC1.dsf") + "' '" +
                                              dir.File("oldscan$.xsf") + "' '" + dir.File("PC1.xsf") + "' 2>&1",
                                          &out);
        EXPECT_EQ(rc, 0) << out;
        EXPECT_EQ(out.substr(0, 2), "ok") << out;
    }
}

TEST(DeltaScanFileScript, ScriptNoticesADamagedBlock) {
    if (!tmtest::HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
    tmtest::TempDir dir;
    const std::string xml = scanxml::Generate(94, 200000).Text();
    WriteGzip(dir.File("a.xsf"), xml);
    WriteGzip(dir.File("b.xsf"), xml + "<x/>");
    CDeltaScanWriter writer(dir.File("a.xsf"), dir.File("b.xsf"), dir.File("b.dsf"));
    ASSERT_TRUE(writer.Write()) << writer.GetErrorText();
    auto file = tmtest::ReadFileBytes(dir.File("b.dsf"));
    ASSERT_GT(file.size(), 60u);
    file[55] ^= 0x01;
    tmtest::WriteFileBytes(dir.File("b.dsf"), file.data(), file.size());
    std::string out;
    EXPECT_NE(tmtest::RunCommand("python3 " + Script() + " " + dir.File("b.dsf") + " " + dir.File("a.xsf") + " " +
                                     dir.File("b.xsf") + " 2>&1",
                                 &out),
              0);
    EXPECT_NE(out.find("block CRC-16"), std::string::npos) << out;
}

}  // namespace
