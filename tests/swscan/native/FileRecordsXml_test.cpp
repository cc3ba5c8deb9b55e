// The dir and file elements of a small scan-file fragment are well-formed XML.
#include <gtest/gtest.h>
#include <wx/wfstream.h>

#include <memory>

#include "core/BasicXmlWriter.h"
#include "support/TestSupport.h"
#include "swscan/ArchiveListing.h"
#include "swscan/QSEDirectoryEntry.h"
#include "swscan/QSEFileArchive.h"
#include "swscan/QSEFileTotalData.h"

// Writes a filedata element holding one dir, one file element per member of a real zip and one
// version-bearing file record, then xmllint must accept the result and the escaped forms must
// appear in it.
TEST(FileRecordsXmlTest, DirAndFileElementsPassXmllint) {
    if (!tmtest::HaveTool("xmllint") || !tmtest::HaveTool("zip")) GTEST_SKIP() << "xmllint or zip missing";
    tmtest::PinTimeZoneToUtc();
    tmtest::TempDir dir;
    std::string zip = dir.File("a.zip");
    // The member name q&<">.txt holds all four characters that attribute values must escape.
    ASSERT_EQ(tmtest::RunCommand("cd '" + dir.Path().string() + "' && printf x > 'q&<\">.txt' && zip -q a.zip 'q&<\">.txt'"),
              0);
    std::string path = dir.File("out.xml");
    {
        wxFileOutputStream sink(path);
        ASSERT_TRUE(sink.IsOk());
        CBasicXmlWriter writer(sink);
        writer.WriteDeclaration();
        writer.StartElement("filedata");
        CQSEDirectoryEntry entry;
        CffAttribFlags attributes;
        attributes.SetBit(kAttrHoldsArchive);
        // The dir name carries & and angle brackets too.
        entry.Init("C:", nullptr, "A & B <dir>", "\\A_B~1", "", 1600000000000, attributes, 2, 0);
        writer.StartElement("dir");
        entry.VWriteXml(writer);
        // Members listed from a real archive, with names that need escaping.
        CQSEDirSearchARC search(std::make_unique<CArchiveInput>(zip + "/*", false), 2);
        // One file element per member, until FindFirst or FindNext returns nonzero.
        for (int32_t r = search.FindFirst(); r == 0; r = search.FindNext()) {
            CQSEFileArchive member(&search);
            writer.StartElement("file");
            member.VWriteXml(writer);
            writer.CloseElement();
        }
        CQSEFileTotalData::VersionStrings versions{"A \"quoted\" maker", "", "1.0", "", "", "", "", ""};
        CQSEFileTotalData file(nullptr, 0xFFFFFFFE, "real", "desc <x>", 15, 0, versions);
        file.SetProperty(CQSEFileBasic::kPropName, "setup.exe");
        writer.StartElement("file");
        file.VWriteXml(writer);
        writer.CloseElement();
        // Closes dir and then filedata, so every file element sits inside dir.
        writer.CloseElement();
        writer.CloseElement();
        writer.FlushLine();
    }
    std::string out;
    EXPECT_EQ(tmtest::RunCommand("xmllint --noout '" + path + "' 2>&1", &out), 0) << out;
    std::string text = tmtest::ReadFileText(path);
    // &, <, " and > appear as entities in the member's name attribute.
    EXPECT_NE(text.find("name=\"q&amp;&lt;&quot;&gt;.txt\""), std::string::npos) << text;
    // The first version string is written as a verinfo element named "Company Name", with its
    // quotes escaped.
    EXPECT_NE(text.find("<verinfo name=\"Company Name\" value=\"A &quot;quoted&quot; maker\"/>"), std::string::npos)
        << text;
}
