// The written configuration document checked by outside tools.
#include <gtest/gtest.h>

#include <zlib.h>

#include "app/config/ConfigDocumentReader.h"
#include "app/config/ScanConfiguration.h"
#include "app/config/TypedElementWriter.h"
#include "support/TestSupport.h"

namespace {

// Characters that XML must escape go into two strings. Once gunzipped, the written document must
// pass xmllint, and reading it back must return both strings unchanged.
TEST(ConfigDocumentTools, WrittenDefaultDocumentIsWellFormedGzipXml) {
    for (const char* tool : {"zcat", "xmllint"})
        if (!tmtest::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    std::unique_ptr<CScanConfiguration> config;
    ASSERT_EQ(LoadConfigurationText(tmtest::ReadFileText(std::string(TM_SOURCE_DIR) +
                                                         "/scanner/app/data/default-config.xml"),
                                    config),
              0);
    config->SetPCSavePassword("p<&>\"w");
    config->m_Description = "Zahlen & <Daten>";
    CTypedElementWriter writer;
    config->WriteDocument(writer, true);

    tmtest::TempDir dir;
    std::string path = dir.File("written.cxz");
    // Level 9 gzip through zlib; the loader later reads this compressed file directly.
    gzFile f = gzopen(path.c_str(), "wb9");
    ASSERT_NE(f, nullptr);
    gzwrite(f, writer.GetText().data(), static_cast<unsigned>(writer.GetText().size()));
    gzclose(f);
    // xmllint reads standard input through '-', and --noout prints only errors, so the exit code
    // decides.
    EXPECT_EQ(tmtest::RunCommand("zcat '" + path + "' | xmllint --noout - 2>&1"), 0);

    std::unique_ptr<CScanConfiguration> back;
    ASSERT_EQ(LoadConfigurationDocument(path, back), 0);
    EXPECT_EQ(back->m_Description, "Zahlen & <Daten>");
    EXPECT_EQ(back->GetPCSavePassword(), "p<&>\"w");
}

}  // namespace
