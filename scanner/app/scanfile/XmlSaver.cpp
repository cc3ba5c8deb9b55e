/*
 * Writes the frame of a scan file. The constructor opens a gzip output stream whose header carries
 * a name formed from the path or the base name, and puts an XML writer on that stream. Callers
 * then nest the Start/End pairs (inventory, then filedata with its dir elements, and storedfiles)
 * in that order. GetResult combines the stream's state with a stop request that stays set once
 * seen.
 */
#include "app/scanfile/XmlSaver.h"

#include "core/BasicXmlWriter.h"
#include "core/GZipFileOutputStream.h"
#include "core/PathHelpers.h"
#include "swscan/QSEFileBasic.h"

namespace {

}  // namespace

std::string CXmlSaver::FormHeaderName(const std::string& path, const std::string& baseName) {
    // The name comes from the path only when baseName is empty. Any extension that ExtensionDot
    // finds is cut off before ".xml" is appended.
    std::string name = baseName.empty() ? FileNameOf(path) : FileNameOf(baseName);
    const size_t dot = ExtensionDot(name);
    if (dot != std::string::npos) name.erase(dot);
    return name + ".xml";
}

CXmlSaver::CXmlSaver(const std::string& path, const std::string& baseName)
    : m_Path(path), m_HeaderName(FormHeaderName(path, baseName)) {
    m_Stream = std::make_unique<CGZipFileOutputStream>(m_Path, m_HeaderName);
    m_Writer = std::make_unique<CBasicXmlWriter>(*m_Stream);
}

CXmlSaver::~CXmlSaver() {
    // The writer was built over *m_Stream, so it is destroyed before the stream it writes to.
    m_Writer.reset();
    m_Stream.reset();  // completes the gzip trailer and closes the file
}

int32_t CXmlSaver::GetResult() const { return m_Stream && m_Stream->IsOk() && !m_Stopped ? 0 : -1; }

bool CXmlSaver::IsStopped() const {
    // Once the check has returned true, m_Stopped stays set and the callback is not asked again.
    if (!m_Stopped && m_StopCheck) m_Stopped = m_StopCheck();
    return m_Stopped;
}

void CXmlSaver::StartInventory(int32_t codePage, const std::string& locale) {
    m_Writer->WriteDeclaration();
    m_Writer->StartElement("inventory");
    if (codePage != 0) m_Writer->AddAttribute("codepage", std::to_string(codePage));
    if (!locale.empty()) m_Writer->AddAttribute("locale", locale);
    m_Writer->AddAttribute("fsfmajorver", std::string("7"));
    m_Writer->AddAttribute("fsfminorver", std::string("6"));
}

void CXmlSaver::EndInventory() {
    m_Writer->CloseNamedElement("inventory");
    m_Writer->FlushLine();
}

void CXmlSaver::StartFileData() { m_Writer->StartElement("filedata"); }
void CXmlSaver::EndFileData() { m_Writer->CloseNamedElement("filedata"); }
void CXmlSaver::StartDirectory(const CQSEFileBasic& entry) {
    m_Writer->StartElement("dir");
    entry.VWriteXml(*m_Writer);
}
void CXmlSaver::EndDirectory() { m_Writer->CloseNamedElement("dir"); }
void CXmlSaver::StartStoredFiles() { m_Writer->StartElement("storedfiles"); }
void CXmlSaver::EndStoredFiles() { m_Writer->CloseElement(); }

