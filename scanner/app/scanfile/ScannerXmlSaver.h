// Writes a whole scan file from the running scan: machine data, file data,
// stored files and the configuration in force.
#pragma once
#include <string>

#include "app/scanfile/XmlSaver.h"

class CQSEDirectoryEntry;
class CQSEFileBasic;
class CQSESoftwareScanStatus;
class CScanConfiguration;
class CScanMachine;
class wxInputStream;

class CScannerXmlSaver : public CXmlSaver {
public:
    // softwareTempPath and softwareScan: the software scan's temporary record
    // file and its driver; when not given, those of the running application.
    CScannerXmlSaver(const std::string& path, CScanMachine& machine, const CScanConfiguration& config,
                     const std::string& softwareTempPath = std::string(),
                     const CQSESoftwareScanStatus* softwareScan = nullptr);

    void VSave() override;
    void VSaveMachineData() override;
    void VSaveStoredFiles() override;
    void VSaveConfiguration() override;
    virtual void VSaveDirectoryData();
    virtual void VSaveFile(const CQSEFileBasic& record);

private:
    void SaveDirectoryRecords(const CQSEDirectoryEntry& entry, wxInputStream& in);

    CScanMachine& m_Machine;
    const CScanConfiguration& m_Config;
    std::string m_SoftwareTempPath;
    const CQSESoftwareScanStatus* m_pSoftwareScan;
    std::string m_ScanFilePath;
};

// Writes the scan file of the running scan to path; 0 on success, -1 when the
// file could not be created or written.
int32_t WriteScanFile(const std::string& path, CScanMachine& machine, const CScanConfiguration& config,
                      const std::string& softwareTempPath = std::string(),
                      const CQSESoftwareScanStatus* softwareScan = nullptr);
