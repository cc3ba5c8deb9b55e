// Oracle inventories written into a temporary folder, and a data store
// over the real definitions file.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "support/TestSupport.h"

// This fixture loads the definitions file only while the global table is empty. Write and Folder
// create any missing folders under the temporary folder and return the full path, so inventories
// can be laid out at any depth. Text reads one value at an instance of the store.
class OraTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (g_HwDefinitions.GetAll().GetCount() == 0) {
            ASSERT_TRUE(CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
        }
    }
    // Writes text to the folder-relative path, creating its folders.
    std::string Write(const std::filesystem::path& relative, const std::string& text) {
        const std::filesystem::path full = m_Dir.Path() / relative;
        // The parent folders must exist before the file can be written, for example
        // Components21/x/1.0/ for a file inside it.
        std::filesystem::create_directories(full.parent_path());
        tmtest::WriteFileText(full.string(), text);
        return full.string();
    }
    std::string Folder(const std::string& name) {
        const std::filesystem::path full = m_Dir.Path() / name;
        std::filesystem::create_directories(full);
        return full.string();
    }
    // This reads the value at a single instance and returns it as text.
    std::string Text(int32_t id, int32_t instance) const {
        const CHwIndex index = CHwIndex::Single(instance);
        return m_Store.GetValueText(id, &index);
    }

    tmtest::TempDir m_Dir;
    CHwRoot m_Store;
};

// comps.xml of one home: two top-level components (one without a name) and
// installed components that test the installation-type rule.
inline const char kCompsXml[] = R"(<?xml version="1.0" standalone="yes" ?>
<PRD_LIST>
<TL_LIST>
<COMP NAME="oracle.server" VER="11.2.0.1.0" INST_LOC="C:/app/db/oracle.server">
<EXT_NAME>Oracle Database 11g</EXT_NAME>
<INST_TYPE_LIST><INST_TYPE NAME="EE" NAME_ID="EE"/><INST_TYPE NAME="SE" NAME_ID="SE"/></INST_TYPE_LIST>
</COMP>
<COMP NAME="nameless" VER="1.0" XML_INV_LOC="Components21/nameless/1.0/">
<INST_TYPE_LIST><INST_TYPE NAME_ID="Nameless"/></INST_TYPE_LIST>
</COMP>
</TL_LIST>
<COMP_LIST>
<COMP NAME="oracle.server" VER="11.2.0.1.0" XML_INV_LOC="Components21/oracle.server/11.2.0.1.0/" INST_LOC="C:/app/db">
<EXT_NAME>Oracle Database 11g</EXT_NAME>
</COMP>
<COMP NAME="oracle.server.patch" VER="11.2.0.4.0"><EXT_NAME>  ORACLE database 11g  Patch </EXT_NAME></COMP>
<COMP NAME="oracle.server.other" VER="2"><EXT_NAME>Oracle Database 11g Tools</EXT_NAME></COMP>
<COMP NAME="oracle.rdbms" VER="3"><!-- no external name --></COMP>
<COMP NAME="oracle.net"><EXT_NAME>Net Services</EXT_NAME><INST_TYPE_LIST/></COMP>
</COMP_LIST>
</PRD_LIST>
)";
