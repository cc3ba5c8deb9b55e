/*
 * Publishes the scanner's progress (stage, status, process id, exit code, scan folder and asset
 * tag) as named values and reads values back. Each write runs on the admin thread through
 * WriteJob. Reads and writes go to the registry functions unless test hooks replace them, and the
 * clock can be replaced too. Values are published only in appliance mode, and outside it the scan
 * folder lives in memory. One mutex guards the fields, while every write happens after the lock is
 * released. Stop freezes the stage and the status, and AddApplianceRecords copies numbered record
 * values into a hardware store.
 */
#include "app/run/RunStateChannel.h"

#include <charconv>
#include <cstdlib>

#include "app/run/AdminThread.h"
#include "app/run/AppPlatform.h"
#include "app/run/ScannerApp.h"
#include "core/Credentials.h"
#include "core/PathHelpers.h"
#include "core/HwDefinitions.h"
#include "core/HwEnumList.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/ScanLogger.h"

namespace {
// Process-wide state. Empty hooks mean the registry functions and the app's elapsed time are used.
CRunStateChannel* g_Instance = nullptr;
CRunStateChannel::Writer g_Writer;
CRunStateChannel::Reader g_Reader;
CRunStateChannel::Clock g_Clock;

constexpr int32_t kStatusIntervalSecs = 10;
constexpr int32_t kScanningStagesList = 0xC00019;  // enumScanningStages
constexpr int32_t kIdNMID = 0x16C8;                 // hwNMID
constexpr int32_t kIdApplianceMAC = 0x16CA;         // hwApplianceMAC
constexpr int32_t kIdApplianceCreateTime = 0x16CB;  // hwApplianceCreateTime
constexpr int32_t kIdApplianceUpdateTime = 0x16CC;  // hwApplianceUpdateTime
constexpr int32_t kIdAutoSequenceNumber = 0x17B6;   // hwAutoSequenceNumber

const char* const kStageNames[] = {
    "Starting",
    "Initialization",
    "Random wait",
    "Wait for user login",
    "Running pre-scan script",
    "Hardware detection",
    "Asset data collection",
    "Software detection",
    "Running post-scan script",
    "Storing stored files",
    "Saving local scan file",
    "Saving off-site scan file",
    "Exit",
};

// The test clock wins. Without an app the time is 0.
int32_t RunClockSeconds() {
    if (g_Clock) return g_Clock();
    CScannerApp* app = GetScannerApp();
    return app ? app->GetElapsedSeconds() : 0;
}

// The value of the leading decimal digits; 0 without any.
int32_t LeadingNumber(const std::string& text) {
    int64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
        // Large values clamp instead of overflowing: "99999999999" gives INT32_MAX. "12ab" gives
        // 12, and "-3" gives 0.
        if (n > INT32_MAX) return INT32_MAX;
    }
    return static_cast<int32_t>(n);
}

// A whole decimal number (an optional minus, then digits only).
bool ParseDecimal(const std::string& text, int64_t& value) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    // A leading minus is accepted, but a plus sign or spaces are not, and "12 " fails because the
    // digits do not reach the end.
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

std::string WithTrailingSeparator(std::string path) {
#ifdef _WIN32
    const char sep = '\\';
#else
    const char sep = '/';
#endif
    // An empty path stays empty rather than becoming a bare separator.
    if (!path.empty() && !EndsWithPathSeparator(path)) path += sep;
    return path;
}

// Runs on the worker thread: must not log (the main thread may hold the
// logger while it waits for this write).
void WriteJob(void* arg) {
    // arg is Publish's local value, and it stays valid only while Publish waits for this call.
    const CRunStateValue& value = *static_cast<const CRunStateValue*>(arg);
    if (g_Writer)
        g_Writer(value);
    else
        RunStateRegistryWrite(value);
}
}  // namespace

CRunStateChannel& CRunStateChannel::GetInstance() {
    // The instance is created on first use. After DeleteInstance, the next call builds a fresh one
    // that rereads its starting values.
    if (!g_Instance) g_Instance = new CRunStateChannel();
    return *g_Instance;
}

void CRunStateChannel::DeleteInstance() {
    delete g_Instance;
    g_Instance = nullptr;
}

// Passing empty functions restores the registry backend and the app clock.
void CRunStateChannel::SetBackendForTest(Writer writer, Reader reader, Clock clock) {
    g_Writer = std::move(writer);
    g_Reader = std::move(reader);
    g_Clock = std::move(clock);
}

CRunStateChannel::CRunStateChannel() {
    m_AssetTag = ReadValue("VARNEX_ASSETTAG");
    m_ScanDir = ReadValue("SCANDIR");
    // The record count goes through LeadingNumber, so a value of "3 records" counts 3 and an unset
    // one counts 0.
    m_RecordCount = LeadingNumber(ReadValue("VARNEX_RECORD_COUNT"));
}

std::string GetEnumValueText(int32_t listId, int32_t value) {
    const CHwEnumList* list = g_HwDefinitions.FindEnumList(listId);
    if (!list) return {};
    // A value the list lacks gives position -1 and so empty text, which makes StageText use its
    // own table.
    int32_t position = list->PositionOf(value);
    return position < 0 ? std::string() : list->TextAt(position);
}

std::string CRunStateChannel::StageText(int32_t stage) {
    std::string text = GetEnumValueText(kScanningStagesList, stage);
    if (!text.empty()) return text;
    // A stage outside the table is published as its number, for example 20 becomes "20".
    if (stage < 0 || stage >= static_cast<int32_t>(std::size(kStageNames))) return std::to_string(stage);
    return kStageNames[stage];
}

void CRunStateChannel::SetAppliance(bool on) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Appliance = on;
}

std::string CRunStateChannel::ReadValue(const std::string& name) {
    if (g_Reader) return g_Reader(name);
    return RunStateRegistryRead(name);
}

void CRunStateChannel::WriteValue(const std::string& name, const std::string& value) {
    // Readable by every process of the machine: never a login. Read back by
    // this run, the next one and the supervisor: nothing else changes (a
    // folder or tag holding a password's text stays as it is).
    Publish(name, value, MaskCredentialsInValue);
}

void CRunStateChannel::Publish(const std::string& name, const std::string& value,
                               std::string (*mask)(const std::string&)) {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // The appliance flag is checked under the lock, but the write runs after the lock is
        // released, so the admin thread's write never holds m_Mutex. The time stamp is the run
        // clock in seconds.
        if (!m_Appliance) return;
    }
    CRunStateValue job{name, mask(value), std::to_string(RunClockSeconds())};
    RunOnAdminThread(WriteJob, &job);
}

void CRunStateChannel::SetStage(int32_t stage) {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // After Stop the stage is neither changed nor written. A new stage clears the throttle, so
        // its first status goes out at once.
        if (m_Stopped) return;
        m_Stage = stage;
        m_StatusWrittenInStage = false;
    }
    std::string text = StageText(stage);
    WriteValue("VARNEX_SCAN_STAGE", text);
    LogDebug("Scanner Stage: %s", text.c_str());
}

void CRunStateChannel::SetStatus(const std::string& text) {
    bool write = true;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Stopped) return;
        m_Status = text;
        // Only the software stage is throttled. Published at 100, a status at 105 is kept in
        // memory only, and one at 110 is published. Every status is still logged.
        if (m_Stage == kStageSoftware) {
            // Per-file lines during the walk: publish at most every 10 seconds.
            int32_t now = RunClockSeconds();
            write = !m_StatusWrittenInStage || now - m_LastStatusTime >= kStatusIntervalSecs;
            if (write) {
                m_LastStatusTime = now;
                m_StatusWrittenInStage = true;
            }
        }
    }
    // A log line, masked as one.
    if (write) Publish("VARNEX_SCAN_STATUS", text, MaskCredentials);
    LogDebug("Scanner Status: %s", text.c_str());
}

void CRunStateChannel::SetProcessId() {
    std::string pid = std::to_string(AppGetProcessId());
    WriteValue("VARNEX_SCAN_PID", pid);
    LogDebug("Scanner PID: %s", pid.c_str());
}

void CRunStateChannel::SetExitCode(int32_t code) {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // The exit code is stored and written even after Stop.
        m_ExitCode = code;
    }
    std::string text = std::to_string(code);
    WriteValue("VARNEX_SCAN_EXITCODE", text);
    LogDebug("Scanner Exitcode: %s", text.c_str());
}

void CRunStateChannel::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stopped = true;
    }
    LogDebug("Stop to update scanner status!");
}

std::string CRunStateChannel::GetStatusText() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Status;
}

int32_t CRunStateChannel::GetStage() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Stage;
}

int32_t CRunStateChannel::GetExitCode() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_ExitCode;
}

std::string CRunStateChannel::GetAssetTag() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // In appliance mode the tag is read again once, lazily, replacing the value read at
    // construction.
    if (m_Appliance && !m_AssetTagRead) {
        m_AssetTag = ReadValue("VARNEX_ASSETTAG");
        m_AssetTagRead = true;
    }
    return m_AssetTag;
}

void CRunStateChannel::SetAssetTag(const std::string& text) {
    bool write;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // A text equal to a tag already read is not rewritten. Outside appliance mode the tag is
        // only kept in memory.
        write = m_Appliance && !(m_AssetTagRead && m_AssetTag == text);
        m_AssetTag = text;
        m_AssetTagRead = true;
    }
    if (write) WriteValue("VARNEX_ASSETTAG", text);
}

std::string CRunStateChannel::GetScanDir() {
    bool appliance;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        appliance = m_Appliance;
        // In appliance mode the folder is always read fresh, and the in-memory copy is ignored.
        if (!appliance) return m_ScanDir;
    }
    return ReadValue("SCANDIR");
}

void CRunStateChannel::SetScanDir(const std::string& text) {
    bool appliance;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        appliance = m_Appliance;
        // In appliance mode only the stored value changes, which GetScanDir reads back.
        if (!appliance) m_ScanDir = text;
    }
    if (appliance) WriteValue("SCANDIR", text);
}

std::string CRunStateChannel::GetUsageDataFileName() {
    std::string dir = ReadValue("DATADIR");
    // With no data folder set, callers get an empty name.
    if (dir.empty()) return {};
#ifdef _WIN32
    return WithTrailingSeparator(dir) + "Perf\\varxusg.cxu";
#else
    return WithTrailingSeparator(dir) + "Perf/varxusg.cxu";
#endif
}

std::string CRunStateChannel::GetUsageCheckpointFileName() {
    std::string dir = ReadValue("DATADIR");
    if (dir.empty()) return {};
    return WithTrailingSeparator(dir) + "varxkpnt.bin";
}

void CRunStateChannel::AddApplianceRecords(CHwRoot& store) {
    // The count is capped at kMaxApplianceRecords. Record n is read from names ending in n and
    // stored at index n - 1, so record 2 goes to index 1.
    int32_t count = m_RecordCount < kMaxApplianceRecords ? m_RecordCount : kMaxApplianceRecords;
    for (int32_t n = 1; n <= count; ++n) {
        CHwIndex index = CHwIndex::Single(n - 1);
        std::string suffix = std::to_string(n);
        std::string text = ReadValue("VARNEX_RECORD_NMID_" + suffix);
        if (!text.empty()) store.AddString(kIdNMID, &index, text);
        text = ReadValue("VARNEX_RECORD_MAC_" + suffix);
        if (!text.empty()) store.AddString(kIdApplianceMAC, &index, text);
        int64_t number = 0;
        // A missing or non-numeric time is skipped, and that field is left out for the record.
        if (ParseDecimal(ReadValue("VARNEX_RECORD_CREATETIME_" + suffix), number))
            store.AddInt(kIdApplianceCreateTime, &index, number);
        if (ParseDecimal(ReadValue("VARNEX_RECORD_UPDATETIME_" + suffix), number))
            store.AddInt(kIdApplianceUpdateTime, &index, number);
    }
    std::string sequence = ReadValue("VARNEX_AUTOSEQUENCENUMBER");
    if (!sequence.empty()) store.AddString(kIdAutoSequenceNumber, nullptr, sequence);
}

#ifndef _WIN32
// Off Windows, writes are discarded and reads are empty, so every value read back is absent.
void RunStateRegistryWrite(const CRunStateValue&) {}
std::string RunStateRegistryRead(const std::string&) { return {}; }
#endif
