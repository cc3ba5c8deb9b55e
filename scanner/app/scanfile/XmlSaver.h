// The frame of a scan file: a gzip file whose header names the XML document
// inside, and the XML writer over it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CBasicXmlWriter;
class CGZipFileOutputStream;
class CQSEFileBasic;

class CXmlSaver {
public:
    // baseName: the scan file's name as the scan machine forms it; when empty
    // the file-name part of path is used. Either way the header carries it
    // with the extension "xml".
    CXmlSaver(const std::string& path, const std::string& baseName);
    virtual ~CXmlSaver();
    CXmlSaver(const CXmlSaver&) = delete;
    CXmlSaver& operator=(const CXmlSaver&) = delete;

    virtual void VSave() = 0;
    virtual void VSaveMachineData() = 0;
    virtual void VSaveStoredFiles() = 0;
    virtual void VSaveConfiguration() = 0;

    // 0 while the gzip stream is in good state and no stop was asked for,
    // else -1.
    int32_t GetResult() const;
    // Asked between pieces of work: true ends the save early (an interrupt),
    // leaving an incomplete file that the caller removes.
    void SetStopCheck(std::function<bool()> stop) { m_StopCheck = std::move(stop); }
    bool IsStopped() const;
    const std::string& GetHeaderName() const { return m_HeaderName; }
    static std::string FormHeaderName(const std::string& path, const std::string& baseName);

    void StartInventory(int32_t codePage, const std::string& locale);
    void EndInventory();
    void StartFileData();
    void EndFileData();
    // A dir element holding what the directory entry writes about itself.
    void StartDirectory(const CQSEFileBasic& entry);
    void EndDirectory();
    void StartStoredFiles();
    void EndStoredFiles();

protected:
    std::string m_Path;
    std::string m_HeaderName;
    std::unique_ptr<CGZipFileOutputStream> m_Stream;
    std::unique_ptr<CBasicXmlWriter> m_Writer;
    std::function<bool()> m_StopCheck;
    mutable bool m_Stopped = false;
};
