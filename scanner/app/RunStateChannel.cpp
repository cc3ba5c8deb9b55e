/*
 * Keeps the run's stage, status and exit code in one process-wide instance guarded by a mutex, and
 * sends each change to WriteValue and the debug log. After Stop, later stage and status changes
 * are dropped, while the exit code and process id are still recorded. WriteValue does nothing in
 * this form, so the log line is the only output.
 */
#include "app/RunStateChannel.h"

#include "app/AppPlatform.h"
#include "core/ScanLogger.h"

namespace {
CRunStateChannel* g_Instance = nullptr;

// Indexed by EScanStage value, so the order must match the enum: 13 names, from kStageStarting to
// kStageExit.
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
}  // namespace

CRunStateChannel& CRunStateChannel::GetInstance() {
    // Created on first use without locking; DeleteInstance clears the pointer, so a later call
    // builds a fresh instance.
    if (!g_Instance) g_Instance = new CRunStateChannel();
    return *g_Instance;
}

void CRunStateChannel::DeleteInstance() {
    delete g_Instance;
    g_Instance = nullptr;
}

std::string CRunStateChannel::StageText(int32_t stage) {
    // Values outside the table come back as their number, e.g. 20 gives "20" and -1 gives "-1".
    if (stage < 0 || stage >= static_cast<int32_t>(std::size(kStageNames))) return std::to_string(stage);
    return kStageNames[stage];
}

void CRunStateChannel::SetAppliance(bool on) { m_Appliance = on; }

void CRunStateChannel::SetStage(int32_t stage) {
    std::string text;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // The lock covers only the stored value; publishing and logging happen after it is
        // released.
        if (m_Stopped) return;
        m_Stage = stage;
    }
    text = StageText(stage);
    WriteValue("VARNEX_SCAN_STAGE", text);
    LogDebug("Scanner Stage: %s", text.c_str());
}

void CRunStateChannel::SetStatus(const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Stopped) return;
        m_Status = text;
    }
    WriteValue("VARNEX_SCAN_STATUS", text);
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

void CRunStateChannel::WriteValue(const std::string&, const std::string&) {
    // Registry publication (appliance mode only) is not wired yet.
}
