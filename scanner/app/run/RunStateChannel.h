// Publishes the run's stage, status, process id and exit code to the
// supervisor through registry values (appliance mode only), and reads the
// values the supervisor leaves for the scanner.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class CHwRoot;

enum EScanStage : int32_t {
    kStageStarting = 0,
    kStageInitialization,
    kStageRandomWait,
    kStageWaitForUser,
    kStagePreScanScript,
    kStageHardware,
    kStageAssets,
    kStageSoftware,
    kStagePostScanScript,
    kStageStoredFiles,
    kStageSaveLocal,
    kStageSaveOffsite,
    kStageExit,
};

// One write handed to the privileged worker.
struct CRunStateValue {
    std::string m_Name;
    std::string m_Value;
    std::string m_Uptime;
};

class CRunStateChannel {
public:
    // Where the values go and come from; replaceable for tests.
    using Writer = std::function<void(const CRunStateValue&)>;
    using Reader = std::function<std::string(const std::string& name)>;
    using Clock = std::function<int32_t()>;  // whole seconds of the run clock

    static CRunStateChannel& GetInstance();
    static void DeleteInstance();
    // Replaces the registry and the run clock before the channel is made.
    static void SetBackendForTest(Writer writer, Reader reader, Clock clock);

    void SetAppliance(bool on);
    void SetStage(int32_t stage);
    void SetStatus(const std::string& text);
    void SetProcessId();
    void SetExitCode(int32_t code);
    void Stop();
    std::string GetStatusText() const;
    int32_t GetStage() const;
    int32_t GetExitCode() const;

    std::string GetAssetTag();
    void SetAssetTag(const std::string& text);
    std::string GetScanDir();
    void SetScanDir(const std::string& text);
    int32_t GetRecordCount() const { return m_RecordCount; }
    std::string GetUsageDataFileName();
    std::string GetUsageCheckpointFileName();
    // The appliance records the supervisor left, as hwApplianceInfo instances.
    void AddApplianceRecords(CHwRoot& store);

    std::string ReadValue(const std::string& name);
    void WriteValue(const std::string& name, const std::string& value);

    // Text of a stage from the definitions; the built-in names serve until
    // they are loaded.
    static std::string StageText(int32_t stage);
    // More records than this are not read: the count is the supervisor's text.
    static constexpr int32_t kMaxApplianceRecords = 1024;

private:
    CRunStateChannel();
    // Masked only where it is written (appliance mode).
    void Publish(const std::string& name, const std::string& value, std::string (*mask)(const std::string&));

    mutable std::mutex m_Mutex;
    std::string m_AssetTag;
    std::string m_ScanDir;
    int32_t m_RecordCount = 0;
    bool m_AssetTagRead = false;
    int32_t m_LastStatusTime = 0;
    int32_t m_Stage = kStageStarting;
    std::string m_Status;
    bool m_Stopped = false;
    bool m_Appliance = false;
    bool m_StatusWrittenInStage = false;
    int32_t m_ExitCode = 0;
};

// The text of a value of an enumeration list of the definitions; empty when
// the list or the value is unknown.
std::string GetEnumValueText(int32_t listId, int32_t value);

// The registry side (Windows: HKLM\SOFTWARE\Corvane Systems\Varnex\V1\Options;
// elsewhere nothing is stored).
void RunStateRegistryWrite(const CRunStateValue& value);
std::string RunStateRegistryRead(const std::string& name);
