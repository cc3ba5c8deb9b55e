// What the detector needs from the program that runs it: the three sets
// that switch hardware tests off, the virtual-machine kinds that end a scan,
// temporary files in the scanner's folder, the embedded driver and the
// switch to the service account. The application fills it; tests fake it.
#pragma once
#include <cstdint>
#include <string>

class CHardwareTests;
class CPackageInfo;
class CVMTypes;
class IStorageHandOver;

class IDetectorHost {
public:
    virtual ~IDetectorHost() = default;

    virtual const CHardwareTests& GetConfigHwExclude() const = 0;   // cfgHwExclude
    virtual const CHardwareTests& GetCmdLineHwExclude() const = 0;  // "-excl:"
    virtual const CVMTypes& GetExitScannerVMs() const = 0;          // cfgExitScannerVMs
    // A new, unregistered temporary file name; empty when none could be made.
    virtual std::string CreateTempFileName(const char* prefix) = 0;
    // Writes the embedded driver to path; 0 on success.
    virtual int32_t ExtractDriver(const std::string& path) = 0;
    virtual void SwitchUserContext(bool toSystem) = 0;
    // Whether the thread runs as the logged-on user now; a host that never
    // switches answers false.
    virtual bool IsImpersonatingUser() const { return false; }
    // Where the disk step hands the drives to the software scan; null: nowhere.
    virtual IStorageHandOver* GetStorageHandOver() { return nullptr; }
    // Runs job(arg) with the service's own token when the main thread
    // impersonates a user, else at once; 0, or -1 when the job failed.
    virtual int32_t RunPrivileged(void (*job)(void* arg), void* arg) {
        job(arg);
        return 0;
    }
    // Software collection (cfgCollectData bit 0), and whether the scope takes
    // directories from file associations (shortcuts and associations both on).
    virtual bool CollectsSoftware() const { return false; }
    virtual bool ScansByFileAssociations() const { return false; }
    // The application's package index that installed-application detection
    // fills; null: none is kept.
    virtual CPackageInfo* GetPackageInfo() { return nullptr; }
};

// The service's own rights for a scope: switched on when made, back to the
// user when left, an exception included. Host: anything that switches the
// context (the detector host, the driver platform).
template <class Host>
class CSystemContextScope {
public:
    explicit CSystemContextScope(Host& host) : m_Host(host) { m_Host.SwitchUserContext(true); }
    ~CSystemContextScope() { m_Host.SwitchUserContext(false); }
    CSystemContextScope(const CSystemContextScope&) = delete;
    CSystemContextScope& operator=(const CSystemContextScope&) = delete;

private:
    Host& m_Host;
};
