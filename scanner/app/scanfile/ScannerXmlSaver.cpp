/*
 * Writes the scan file by taking the base XML saver through four sections in order. First comes
 * hardware data from the machine's store. Next come software directory records read back from the
 * software scan's compressed temporary file. Then come stored files from the machine's temporary
 * storage, and last the configuration. The constructor fills in the software temp path and scan
 * status from the running application when the caller gives none, and ties the application's
 * interrupt to the stop check. Each later section runs only while no stop has been seen, and the
 * inventory is closed only if none occurred.
 */
#include "app/scanfile/ScannerXmlSaver.h"

#include "app/config/ScanConfiguration.h"
#include "app/config/TypedElementWriter.h"
#include "app/run/ScannerApp.h"
#include "app/scanfile/HwXmlExporter.h"
#include "app/scanfile/ScanMachine.h"
#include "app/scanfile/TempStorage.h"
#include "app/softwarescan/QSESoftwareScanStatus.h"
#include "core/BasicXmlWriter.h"
#include "core/FileCompressInputStream.h"
#include "core/HwRoot.h"
#include "core/Parameters.h"
#include "core/ScanLogger.h"
#include "swscan/QSEDirectoryEntry.h"
#include "swscan/QSETempFileBasic.h"

namespace {

constexpr int32_t kIdLocaleCodePage = 0x16C7;
constexpr int32_t kIdLocaleName = 0x13C2;

// The base name handed to CXmlSaver comes from the machine's own scan file name.
std::string MachineBaseName(const CScanMachine& machine) {
    std::string name;
    machine.GetScanFileName(name, 0);
    return name;
}

}  // namespace

CScannerXmlSaver::CScannerXmlSaver(const std::string& path, CScanMachine& machine, const CScanConfiguration& config,
                                   const std::string& softwareTempPath, const CQSESoftwareScanStatus* softwareScan)
    : CXmlSaver(path, MachineBaseName(machine)),
      m_Machine(machine),
      m_Config(config),
      m_SoftwareTempPath(softwareTempPath),
      m_pSoftwareScan(softwareScan),
      m_ScanFilePath(path) {
    if (const CScannerApp* app = GetScannerApp()) {
        if (!m_pSoftwareScan) m_pSoftwareScan = app->m_SoftwareScan.get();
        if (m_SoftwareTempPath.empty()) m_SoftwareTempPath = app->m_SoftwareDataTempPath;
        // An interrupt ends the save at the next piece of work.
        SetStopCheck([app] { return app->IsInterrupted(); });
    }
}

void CScannerXmlSaver::VSave() {
    const CHwRoot& store = m_Machine.GetHwRoot();
    CParameters value;
    // A missing locale value gives code page 0 and an empty locale text, and the inventory is
    // still opened with them.
    int32_t codePage = store.GetValue(kIdLocaleCodePage, nullptr, value) ? static_cast<int32_t>(value.GetInt64()) : 0;
    CParameters locale;
    std::string localeText = store.GetValue(kIdLocaleName, nullptr, locale) ? locale.ToString() : std::string();
    StartInventory(codePage, localeText);
    VSaveMachineData();
    if (!IsStopped()) VSaveDirectoryData();
    if (!IsStopped()) VSaveStoredFiles();
    if (!IsStopped()) VSaveConfiguration();
    if (!IsStopped()) EndInventory();
}

void CScannerXmlSaver::VSaveMachineData() {
    LogMsg("msg_scn_fsf_savingmach");
    CHwRoot& store = m_Machine.GetHwRoot();
    store.MarkDefinitionsInUse(true);
    CXmlExportOption options;
    CHwXmlExporter exporter(*m_Writer, options);
    // The exporter polls the saver's stop state, so an interrupt also cuts the hardware export
    // short.
    exporter.SetStopCheck([this] { return IsStopped(); });
    exporter.Export(store);
}

void CScannerXmlSaver::VSaveDirectoryData() {
    // Without software collection, the scan file has no file-data section at all.
    if (!m_Config.Collects(kCollectSoftware)) return;
    LogMsg("msg_scn_fsf_savingdirdata");
    CFileCompressInputStream in(m_SoftwareTempPath);
    // If the temp file cannot be opened, the error is logged and StartFileData is never called, so
    // no file-data element appears.
    if (!in.IsOk()) {
        LogMsgError("msg_scn_err_savingfiledata");
        return;
    }
    StartFileData();
    // An absent or empty directory list still yields an empty file-data section.
    if (m_pSoftwareScan && m_pSoftwareScan->GetDirectoryList().GetCount() > 0) {
        // The writer walks the list itself; the iteration index is its own.
        CDirScanList& list = const_cast<CDirScanList&>(m_pSoftwareScan->GetDirectoryList());
        list.ResetIteration();
        while (const CQSEDirectoryEntry* entry = list.GetNext()) {
            // On a stop, this returns without EndFileData, and VSave's later stop checks skip
            // every remaining section.
            if (IsStopped()) return;
            StartDirectory(*entry);
            SaveDirectoryRecords(*entry, in);
            EndDirectory();
        }
    }
    EndFileData();
}

void CScannerXmlSaver::SaveDirectoryRecords(const CQSEDirectoryEntry& entry, wxInputStream& in) {
    const uint32_t count = entry.GetRecordCount();
    if (count == 0) return;
    bool reported = false;
    // A failed seek is turned into a read error, so the loop below logs it once instead of reading
    // records from the wrong place.
    if (in.SeekI(static_cast<wxFileOffset>(entry.GetRecordOffset()), wxFromStart) == wxInvalidOffset)
        in.Reset(wxSTREAM_READ_ERROR);
    for (uint32_t i = 0; i < count; ++i) {
        if (!in.IsOk()) {
            if (!reported) LogMsgError("msg_scn_err_savingfiledata");
            reported = true;
            // The remaining records are still counted off without reading, so the error is logged
            // only once per directory.
            continue;
        }
        // Each record is read from where the previous one ended, so a directory's records must lie
        // back to back from its offset.
        CQSETempFileBasic record(in);
        VSaveFile(record);
    }
}

void CScannerXmlSaver::VSaveFile(const CQSEFileBasic& record) {
    m_Writer->StartElement("file");
    record.VWriteXml(*m_Writer);
    m_Writer->CloseElement();
}

void CScannerXmlSaver::VSaveStoredFiles() {
    LogMsg("msg_scn_fsf_savingfiledata");
    StartStoredFiles();
    m_Machine.GetTempStorage().WriteStoredFiles(*m_Writer);
    EndStoredFiles();
}

void CScannerXmlSaver::VSaveConfiguration() {
    // Straight through the scan file's writer, so that multi-line values keep
    // their lines and control characters are made safe like all other text.
    CTypedElementWriter typed(&m_Machine.GetHwRoot().Definitions(), m_Writer.get());
    m_Config.WriteDocument(typed, false);
}

int32_t WriteScanFile(const std::string& path, CScanMachine& machine, const CScanConfiguration& config,
                      const std::string& softwareTempPath, const CQSESoftwareScanStatus* softwareScan) {
    CScannerXmlSaver saver(path, machine, config, softwareTempPath, softwareScan);
    // A nonzero result right after construction stops before any section is written and gives -1.
    if (saver.GetResult() != 0) return -1;
    saver.VSave();
    return saver.GetResult();
}
