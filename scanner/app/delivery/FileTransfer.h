// Sends one local file to a path (a share or folder) or uploads it to an
// FTP, FTPS, HTTP or HTTPS address.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class CQSEStream;

// Takes a "user:password@" part out of a URL (CDestination's rule): on a
// match credentials becomes "user:password" (replacing what it held) and url
// loses that part. False, and nothing changed, for a destination that must
// not be sent (CDestination::CanBeSent).
bool MoveCredentialsOutOfUrl(std::string& credentials, std::string& url);

// Moves a completed file onto target, replacing what target held in one step;
// false (and nothing changed) on failure.
bool ReplaceFileWith(const std::string& completed, const std::string& target);

// The name a file is written under before it replaces target: target with
// suffix appended, its file name cut where needed so that the name stays
// within the file-name limit.
std::string PartialPathOf(const std::string& target, const std::string& suffix);

// The time a transfer of fileSize bytes may take in all: the connection and
// stall allowances plus the file at a slow but steady rate.
int32_t TransferTimeLimitSeconds(int64_t fileSize, int32_t stallSeconds);

// One time budget for all a run uploads: the scan file with its retries and
// the log copy at exit share it, so a slow server holds the run for one
// limit, not one per transfer. The run's first upload starts it with its own
// time limit; process-wide.
class CDeliveryBudget {
public:
    // Starts the budget unless it runs already.
    static void Start(int32_t seconds);
    // Seconds left (0 when spent); -1 before the budget starts.
    static int32_t RemainingSeconds();
    // A new run in the same process (tests) starts without a budget.
    static void Reset();
};

class CFileTransfer {
public:
    CFileTransfer(const std::string& sourcePath, const std::string& destination);

    // Both empty: nothing changes; else the credentials become "user:password".
    void SetCredentials(const std::string& user, const std::string& password);
    // Trusted certificates for FTPS and HTTPS; empty for the default store.
    void SetCaFile(const std::string& caFile) { m_CaFile = caFile; }
    // A stalled server gives up after this many seconds below one byte a
    // second (tests shorten it).
    void SetStallSeconds(int32_t seconds) { m_StallSeconds = seconds; }
    // The whole transfer gives up after this many seconds; 0 (the default)
    // sizes the limit to the file (TransferTimeLimitSeconds). Never more than
    // what the delivery budget has left.
    void SetTimeLimitSeconds(int32_t seconds) { m_TimeLimitSeconds = seconds; }
    // A failure that cannot change the run's result (the log's copy at exit)
    // is logged as a warning: an error line would contradict the exit code.
    void SetFailuresAreWarnings(bool warnings) { m_FailuresAreWarnings = warnings; }
    // What a server may send back before the transfer is stopped: the
    // scanner needs none of it.
    void SetMaxAnswerBytes(size_t bytes) { m_MaxAnswerBytes = bytes; }

    // 0 when the file arrived; -1 for a missing source or destination, an
    // invalid URL or a failed set-up; else a stream error code, a libcurl
    // result code or an HTTP status of 300 or more.
    int32_t Send();

private:
    int32_t CopyToFile(CQSEStream& source);
    int32_t Upload(CQSEStream& source);

    std::string m_SourcePath;
    std::string m_Destination;
    std::string m_Credentials;
    std::string m_CaFile;
    int32_t m_StallSeconds = 120;
    int32_t m_TimeLimitSeconds = 0;
    size_t m_MaxAnswerBytes = 64 * 1024;
    bool m_FailuresAreWarnings = false;
};
