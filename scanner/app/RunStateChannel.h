// Publishes the run's stage, status, process id and exit code.
// Registry publication in appliance mode comes with the run-control work;
// until then every value is kept and logged as a debug line.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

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

class CRunStateChannel {
public:
    static CRunStateChannel& GetInstance();
    static void DeleteInstance();

    void SetAppliance(bool on);
    void SetStage(int32_t stage);
    void SetStatus(const std::string& text);
    void SetProcessId();
    void SetExitCode(int32_t code);
    void Stop();
    std::string GetStatusText() const;
    int32_t GetStage() const;
    int32_t GetExitCode() const;

    // Text of a stage; the built-in names serve until the definitions are loaded.
    static std::string StageText(int32_t stage);

private:
    CRunStateChannel() = default;
    void WriteValue(const std::string& name, const std::string& value);

    mutable std::mutex m_Mutex;
    bool m_Appliance = false;
    int32_t m_Stage = kStageStarting;
    int32_t m_ExitCode = 0;
    std::string m_Status;
    bool m_Stopped = false;
};
