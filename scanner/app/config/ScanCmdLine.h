// The scanner's command-line options. The constructor only looks for the
// appliance switch (logging needs it first); Parse runs after the
// configuration is read, since the configuration adds arguments and some
// options change it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/HardwareTests.h"

class CScanConfiguration;

class CQSEScanCmdLine {
public:
    explicit CQSEScanCmdLine(std::vector<std::string> args);

    // Uses the application's configuration.
    int32_t Parse();
    // 3 when the usage text was printed; -1 for an unknown log level, an
    // invalid value (an argument the code page cannot hold, a path option
    // whose path comes out empty, an "-o:" without a file name) or a missing
    // or read-only local scan folder; else 0.
    int32_t Parse(CScanConfiguration* config);

    const std::vector<std::string>& Args() const { return m_Args; }
    // The "-paths:" items, resolved and checked where the walk reaches them
    // (as the user the run waited for): their environment references
    // expanded from the environment in force, made absolute with long names;
    // a warning per item that is no folder there, which leaves the list. The
    // folders left become m_ScanPaths; -1 (an invalid value) when none is
    // left or an item has no name the file functions take.
    int32_t CheckScanPaths();
    // Whether "-paths:" was given, checked or not.
    bool HasScanPaths() const { return !m_ScanPathItems.empty() || !m_ScanPaths.empty(); }
    // Arguments that held characters the active code page cannot hold (in
    // their lossy form); Parse refuses the run when there is any.
    void SetUnrepresentableArgs(std::vector<std::string> args) { m_Unrepresentable = std::move(args); }
    std::string BuildUsageText(const CScanConfiguration* config) const;
    // Whether an option's value can name a local file or folder: one with a
    // login in it names none and is kept as given, to be reported missing.
    static bool NamesLocalPath(const std::string& value);
    // The same for a "-paths:" item, or the ";" list a variable in one
    // expands to: a bare drive there is an item of its own, no user name.
    static bool ListNamesLocalPaths(const std::string& list);
    // Whether the file functions may look a value up: never one that names
    // no local path, unless it is a share, reached as every share is.
    static bool MayLookUp(const std::string& value);

    struct SwitchRow {
        uint16_t number;
        uint32_t bit;
        int32_t definitionId;  // -1: caption is the message; 0: no caption
        const char* messageId;  // message id, or the definition's caption
    };
    static const std::vector<SwitchRow>& SwitchTable();

    CHardwareTests m_TestsOff;
    CHardwareTests m_TestsOn;
    bool m_Force = false;
    bool m_OutDbgStr = false;
    bool m_Appliance = false;
    bool m_LockWanted = true;
    bool m_ShowDirs = false;
    bool m_StoredFilesRestricted = false;
    int32_t m_ScanDays = 0;
    int32_t m_ScanDayOfWeek = -1;
    int32_t m_ResultCode = 0;
    std::string m_OffsitePath;
    std::string m_RefillPath;
    std::string m_CertificateFile;
    std::string m_ScanFileName;
    std::string m_ParameterFile;
    std::string m_ProgramName;
    // The "-paths:" items as given; nothing is resolved when they are read.
    std::vector<std::string> m_ScanPathItems;
    // The folders the walk takes from them (CheckScanPaths), ";" between.
    std::string m_ScanPaths;
    std::string m_ConfigFile;
    std::string m_LockName = "ScnShMem";
    std::string m_ScriptsFolder;
    std::string m_LocalScanFolder;
    std::string m_LocalScanFileName = "local$";
    bool m_Visible = false;
    std::string m_TempFolder;
    std::string m_Mac;
    uint32_t m_OldScanId = 0;
    uint32_t m_OldScanSize = 0;

private:
    std::vector<std::string> PreExtract(std::vector<std::string> list);
    void TakeOffsite(const std::string& value, bool scanFileOption, CScanConfiguration* config);
    int32_t CheckPaths(CScanConfiguration* config);
    void TakeTempFolder(const std::string& value);
    void TakeLocalScanFile(const std::string& value);

    bool RefuseUnrepresentableArgs();
    // Reports "-option" with its value as invalid; the run ends with -1.
    void InvalidValue(const char* option, const std::string& value);

    std::vector<std::string> m_Args;
    std::vector<std::string> m_Unrepresentable;
};
