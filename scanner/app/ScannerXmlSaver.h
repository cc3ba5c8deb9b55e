// Writes a whole scan file from the running scan: machine data, file data,
// stored files and the configuration in force.
#pragma once
#include <string>

#include "app/XmlSaver.h"

class CScanConfiguration;
class CScanMachine;

class CScannerXmlSaver : public CXmlSaver {
public:
    // softwareTempPath: the software scan's temporary file (none yet).
    CScannerXmlSaver(const std::string& path, CScanMachine& machine, const CScanConfiguration& config,
                     const std::string& softwareTempPath = std::string());

    void VSave() override;
    void VSaveMachineData() override;
    void VSaveStoredFiles() override;
    void VSaveConfiguration() override;
    virtual void VSaveDirectoryData();

private:
    CScanMachine& m_Machine;
    const CScanConfiguration& m_Config;
    std::string m_SoftwareTempPath;
    std::string m_ScanFilePath;
};

// Writes the scan file of the running scan to path; 0 on success, -1 when the
// file could not be created or written.
int32_t WriteScanFile(const std::string& path, CScanMachine& machine, const CScanConfiguration& config);
