/*
 * Delivers one file in one of two ways. It copies the file beside the target under a partial name
 * and renames it into place, or it uploads it with libcurl to an FTP, FTPS, HTTP or HTTPS address.
 * Send picks the way by whether the destination is a URL, and reports a source stream error even
 * when the transfer itself succeeded. Each upload caps its time limit by a process-wide budget in
 * g_BudgetEnd, guarded by g_BudgetMutex; the first upload of a run starts it and later ones only
 * read it.
 */
#include "app/delivery/FileTransfer.h"

#include <algorithm>

#include <curl/curl.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "core/Credentials.h"
#include "core/OSUtils.h"
#include "core/PathHelpers.h"
#include "core/QSEFileStream.h"
#include "core/ScanLogger.h"
#include "core/TextHelpers.h"

namespace {

// Also the fixed first term of TransferTimeLimitSeconds.
constexpr long kConnectTimeoutSeconds = 300;
constexpr size_t kCopyPiece = 1024;
// The slowest steady rate a transfer is allowed, in bytes a second.
constexpr int64_t kSlowestRate = 4096;

struct UploadContext {
    int64_t total;
    int64_t sent;
    CQSEStream* source;
};

// libcurl read callback that never gives out more than total, even when the source holds more.
// Returning 0 ends the upload data, both at the end and on a failed source read, whose error Send
// picks up.
size_t ReadForUpload(char* buffer, size_t size, size_t count, void* data) {
    auto* context = static_cast<UploadContext*>(data);
    int64_t n = static_cast<int64_t>(size * count);
    if (n > context->total - context->sent) n = context->total - context->sent;
    if (n <= 0) return 0;
    if (context->source->Read(buffer, static_cast<size_t>(n)) != 0) return 0;
    context->sent += n;
    return static_cast<size_t>(n);
}

struct AnswerContext {
    size_t received;
    size_t limit;
};

// Counts and discards what the server sends back; past the limit the
// transfer stops (a server that never stops talking must not hold the run).
size_t DropServerAnswer(char*, size_t size, size_t count, void* data) {
    // Returning a count other than n makes libcurl stop with CURLE_WRITE_ERROR, which Upload
    // recognises by received exceeding limit. With a limit of 65536 and two chunks of 40000, the
    // second brings the total to 80000 and stops the transfer.
    auto* context = static_cast<AnswerContext*>(data);
    const size_t n = size * count;
    context->received += n;
    return context->received > context->limit ? 0 : n;
}

using BudgetClock = std::chrono::steady_clock;
// An empty g_BudgetEnd means no budget is running.
std::mutex g_BudgetMutex;
std::optional<BudgetClock::time_point> g_BudgetEnd;

// curl_easy_init may give null, which Upload checks; cleanup runs on every return path.
struct CurlHandle {
    CURL* curl = curl_easy_init();
    ~CurlHandle() {
        if (curl != nullptr) curl_easy_cleanup(curl);
    }
};

}  // namespace

// CanBeSent is tested first, so an unsendable destination gives false even without credentials; a
// non-URL, or a URL without a login, returns true and changes nothing.
bool MoveCredentialsOutOfUrl(std::string& credentials, std::string& url) {
    const CDestination destination(url);
    if (!destination.CanBeSent()) return false;
    if (!destination.IsUrl() || !destination.HasCredentials()) return true;
    credentials = destination.User() + ":" + destination.Password();
    url = destination.WithoutCredentials();
    return true;
}

// The partial file sits in the target's folder, so on POSIX rename replaces the target in one
// step; on Windows write-through makes the move reach the disk before it returns.
bool ReplaceFileWith(const std::string& completed, const std::string& target) {
#ifdef _WIN32
    return MoveFileExW(OSFileApiPath(completed).c_str(), OSFileApiPath(target).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(completed.c_str(), target.c_str()) == 0;
#endif
}

// Lengths are counted in UTF-16 units. With a limit of 255, a 253-unit name plus ".part" needs
// 258, so the name is cut to 250 units. A suffix at or over the limit leaves an empty name.
std::string PartialPathOf(const std::string& target, const std::string& suffix) {
    const std::string folder = DirectoryOf(target);
    std::wstring name = OSPathToWide(target.substr(folder.size()));
    const size_t suffixLength = OSPathToWide(suffix).size();
    if (name.size() + suffixLength <= kMaxFileNameLength) return target + suffix;
    name.resize(kMaxFileNameLength > suffixLength ? kMaxFileNameLength - suffixLength : 0);
    // Never half of a character that takes two UTF-16 units.
    if (!name.empty() && name.back() >= 0xD800 && name.back() <= 0xDBFF) name.pop_back();
    std::string cut;
    OSWideToPath(name, cut);
    return folder + cut + suffix;
}

// 10485760 bytes with 120 stall seconds gives 300 + 120 + 2560 = 2980. A size of 0 or less adds
// nothing, and the sum is clamped to INT32_MAX.
int32_t TransferTimeLimitSeconds(int64_t fileSize, int32_t stallSeconds) {
    const int64_t seconds = kConnectTimeoutSeconds + stallSeconds + (fileSize > 0 ? fileSize / kSlowestRate : 0);
    return seconds > INT32_MAX ? INT32_MAX : static_cast<int32_t>(seconds);
}

void CDeliveryBudget::Start(int32_t seconds) {
    std::lock_guard<std::mutex> lock(g_BudgetMutex);
    // A negative count starts a budget that is already spent.
    if (!g_BudgetEnd) g_BudgetEnd = BudgetClock::now() + std::chrono::seconds(seconds > 0 ? seconds : 0);
}

int32_t CDeliveryBudget::RemainingSeconds() {
    std::lock_guard<std::mutex> lock(g_BudgetMutex);
    if (!g_BudgetEnd) return -1;
    // Rounded up, so 0.2 seconds left reads as 1, and only a budget at or past its end reads 0.
    const auto left = std::chrono::ceil<std::chrono::seconds>(*g_BudgetEnd - BudgetClock::now()).count();
    return left <= 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(left, INT32_MAX));
}

void CDeliveryBudget::Reset() {
    std::lock_guard<std::mutex> lock(g_BudgetMutex);
    g_BudgetEnd.reset();
}

CFileTransfer::CFileTransfer(const std::string& sourcePath, const std::string& destination)
    : m_SourcePath(sourcePath), m_Destination(destination) {}

void CFileTransfer::SetCredentials(const std::string& user, const std::string& password) {
    if (user.empty() && password.empty()) return;
    m_Credentials = user + ":" + password;
    CCredentialSecrets::Remember(user, password);
}

int32_t CFileTransfer::Send() {
    if (m_SourcePath.empty() || m_Destination.empty()) return -1;
    // What the delivery logs in with never shows, whoever built the request.
    CCredentialSecrets::RememberFrom(m_Destination);
    CQSEFileStream source(m_SourcePath, "rb");
    // A source that fails to open returns its error before the destination is touched.
    if (source.GetError() != 0) return source.GetError();
    const int32_t result = IsUrl(m_Destination) ? Upload(source) : CopyToFile(source);
    // A transfer that succeeded still fails when the source recorded a read error.
    return result == 0 ? source.GetError() : result;
}

// Writes under a temporary name and renames when complete, so the collection
// point never sees a partial file and a failed copy keeps the previous one.
int32_t CFileTransfer::CopyToFile(CQSEStream& source) {
    const std::string partial = PartialPathOf(m_Destination, ".part");
    int32_t result = 0;
    {
        CQSEFileStream destination(partial, "w+b");
        if (destination.GetError() != 0) return destination.GetError();
        std::vector<char> piece(kCopyPiece);
        int64_t left = source.GetLength();
        // Copies the length known at open in 1024-byte pieces; a failed source read ends the loop,
        // and its error is used unless the destination has one.
        while (left > 0 && destination.GetError() == 0) {
            const size_t n = left < static_cast<int64_t>(kCopyPiece) ? static_cast<size_t>(left) : kCopyPiece;
            if (source.Read(piece.data(), n) != 0) break;
            destination.Write(piece.data(), n);
            left -= static_cast<int64_t>(n);
        }
        destination.Flush();
        result = destination.GetError() != 0 ? destination.GetError() : source.GetError();
    }
    if (result == 0 && !ReplaceFileWith(partial, m_Destination)) result = -1;
    // Any failure, a failed rename included, removes the partial file and leaves the target as it
    // was.
    if (result != 0) OSRemoveFile(partial);
    return result;
}

int32_t CFileTransfer::Upload(CQSEStream& source) {
    bool isHttp = false, isSecure = false;
    std::string url = m_Destination, credentials = m_Credentials;
    // A login past the bound, or one the library would still read, is
    // never sent anywhere.
    if (!IsUrl(m_Destination, &isHttp, &isSecure) || !MoveCredentialsOutOfUrl(credentials, url)) {
        LogMsgError("msg_scn_err_inv_offsite_url_s", m_Destination.c_str());
        return -1;
    }
    // TLS comes from the libcurl build itself (the system's TLS on Windows),
    // so there is no separate library to load for the secure schemes.
    CurlHandle handle;
    CURL* curl = handle.curl;
    if (curl == nullptr) {
        LogMsgError("msg_scn_err_curl_init_failed");
        return -1;
    }
    // m_CaFile replaces the default trust store only when it is set.
    if (isSecure) {
        // FTPS protects the data channel as well as the control channel.
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!m_CaFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, m_CaFile.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadForUpload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);  // an HTTP upload is a PUT
    if (!credentials.empty()) curl_easy_setopt(curl, CURLOPT_USERPWD, credentials.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Read once; both ReadForUpload and the declared upload size use this length.
    UploadContext context{source.GetLength(), 0, &source};
    curl_easy_setopt(curl, CURLOPT_READDATA, &context);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(context.total));
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    // answer, context and errorText live in this frame, which outlasts curl_easy_perform.
    AnswerContext answer{0, m_MaxAnswerBytes};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DropServerAnswer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    // An explicit limit wins; otherwise the limit is sized to the file.
    int32_t timeLimit =
        m_TimeLimitSeconds > 0 ? m_TimeLimitSeconds : TransferTimeLimitSeconds(context.total, m_StallSeconds);
    CDeliveryBudget::Start(timeLimit);
    const int32_t left = CDeliveryBudget::RemainingSeconds();
    // When the budget is spent, no connection is made and the libcurl timeout code is returned.
    if (left == 0) {
        LogWarning("%s: the time for delivering to the collection point is spent; %s is not sent", "CFileTransfer::Upload",
                   url.c_str());
        return CURLE_OPERATION_TIMEDOUT;
    }
    // After Start, left cannot be negative. With a limit of 2980 and 600 seconds left, the limit
    // becomes 600.
    if (left > 0 && left < timeLimit) timeLimit = left;
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(timeLimit));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_StallSeconds));
    // Keeps libcurl from using signals for its timeouts.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);

    int32_t result = curl_easy_perform(curl);
    // Only an overflowing answer and a timeout are logged at this level; other libcurl failures go
    // to the debug log.
    void (*const logFailure)(const char*, ...) = m_FailuresAreWarnings ? LogWarning : LogError;
    if (result == CURLE_WRITE_ERROR && answer.received > answer.limit) {
        logFailure("%s: %s answered with more than %lu bytes; the transfer was stopped", "CFileTransfer::Upload",
                 url.c_str(), static_cast<unsigned long>(answer.limit));
    } else if (result == CURLE_OPERATION_TIMEDOUT) {
        logFailure("%s: the transfer to %s timed out (limit %ld seconds in all): %s", "CFileTransfer::Upload", url.c_str(),
                 static_cast<long>(timeLimit), errorText);
    } else if (result != 0) {
        LogDebug("%s: transfer to %s failed: %s", "CFileTransfer::Upload", url.c_str(), errorText);
    } else if (isHttp) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // A libcurl success with HTTP status 300 or more returns that status, such as 404; a
        // non-HTTP success stays 0.
        if (status >= 300) result = static_cast<int32_t>(status);
    }
    return result;
}
