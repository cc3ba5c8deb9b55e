// Upload servers that never stop answering: a loopback HTTP server in this
// test streams its response for ever, or trickles it just fast enough to
// keep a stall limit quiet. The transfer must end all the same.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/delivery/FileTransfer.h"
#include "support/TestSupport.h"

namespace {

// Answers every connection with "200 OK" and a body without end, paced by
// pauseMs between pieces, until stopped.
class CEndlessHttpServer {
public:
    CEndlessHttpServer(size_t pieceBytes, int pauseMs) : m_Piece(pieceBytes, 'x'), m_PauseMs(pauseMs) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        m_Listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_Listener, 8);
        int length = sizeof address;
        getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_Port = ntohs(address.sin_port);
        m_Thread = std::thread([this] { Serve(); });
    }
    ~CEndlessHttpServer() {
        m_Stop = true;
        closesocket(m_Listener);
        // A client that was ended no longer reads: a blocked send must return.
        DropClient();
        m_Thread.join();
        WSACleanup();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_Port) + path; }
    size_t BytesSent() const { return m_Sent.load(); }

private:
    void Serve() {
        while (!m_Stop) {
            SOCKET client = accept(m_Listener, nullptr, nullptr);
            if (client == INVALID_SOCKET) return;
            m_Client = client;
            if (m_Stop) break;
            // The request's head is read; the upload itself is left unread.
            char buffer[4096];
            recv(client, buffer, sizeof buffer, 0);
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n";
            send(client, head.data(), static_cast<int>(head.size()), 0);
            while (!m_Stop) {
                const int n = send(client, m_Piece.data(), static_cast<int>(m_Piece.size()), 0);
                if (n <= 0) break;
                m_Sent += static_cast<size_t>(n);
                if (m_PauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_PauseMs));
            }
            DropClient();
        }
        DropClient();
    }

    void DropClient() {
        const SOCKET client = m_Client.exchange(INVALID_SOCKET);
        if (client == INVALID_SOCKET) return;
        shutdown(client, SD_BOTH);
        closesocket(client);
    }

    std::string m_Piece;
    int m_PauseMs;
    SOCKET m_Listener = INVALID_SOCKET;
    std::atomic<SOCKET> m_Client{INVALID_SOCKET};
    unsigned short m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::atomic<size_t> m_Sent{0};
    std::thread m_Thread;
};

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(EndlessServer, AnswerPastTheCapStopsTheTransfer) {
    tmtest::TempDir dir;
    const std::string source = dir.File("scan.xsf");
    tmtest::WriteFileText(source, std::string(20000, 's'));
    CEndlessHttpServer server(16384, 0);
    CFileTransfer transfer(source, server.Url("/up/scan.xsf"));
    transfer.SetTimeLimitSeconds(60);
    const auto start = Clock::now();
    EXPECT_NE(transfer.Send(), 0);
    EXPECT_LT(SecondsSince(start), 20.0);
}

// 20 bytes a second never trips a one-byte-a-second stall limit: only the
// limit on the whole transfer ends it.
TEST(EndlessServer, TrickleEndsAtTheTimeLimit) {
    tmtest::TempDir dir;
    const std::string source = dir.File("scan.xsf");
    tmtest::WriteFileText(source, std::string(20000, 's'));
    CEndlessHttpServer server(1, 50);
    CFileTransfer transfer(source, server.Url("/up/scan.xsf"));
    transfer.SetStallSeconds(1);
    transfer.SetTimeLimitSeconds(3);
    const auto start = Clock::now();
    EXPECT_NE(transfer.Send(), 0);
    const double took = SecondsSince(start);
    EXPECT_GE(took, 2.5);
    EXPECT_LT(took, 15.0);
}

TEST(EndlessServer, TimeLimitGrowsWithTheFile) {
    EXPECT_EQ(TransferTimeLimitSeconds(0, 120), 420);
    EXPECT_EQ(TransferTimeLimitSeconds(4096 * 100, 120), 520);
    EXPECT_GT(TransferTimeLimitSeconds(int64_t{1} << 40, 120), 1000000);
}

// The real program: the upload fails, the local scan stays, the run ends
// with -1 and says why.
TEST(EndlessServer, ScannerFailsTheUploadAndKeepsTheLocalScan) {
    tmtest::TempDir dir;
    CEndlessHttpServer server(16384, 0);
    std::string doc = tmtest::ReadFileText(std::string(TM_SOURCE_DIR) + "/scanner/app/data/default-config.xml");
    const std::pair<std::string, std::string> edits[] = {
        {"value=\"0x6A410080\"", "value=\"0x7A410080\""},  // the first byte gains "Save Offsite"
        {"<cfgPCSavePath type=\"string\"></cfgPCSavePath>",
         "<cfgPCSavePath type=\"string\">" + server.Url("/up") + "</cfgPCSavePath>"},
        {"<cfgAssetNumberSource type=\"enum\" value=\"0\"", "<cfgAssetNumberSource type=\"enum\" value=\"1\""},
    };
    for (const auto& [from, to] : edits) {
        const size_t at = doc.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        doc.replace(at, from.size(), to);
    }
    gzFile f = gzopen(dir.File("endless.cxz").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    gzwrite(f, doc.data(), static_cast<unsigned>(doc.size()));
    gzclose(f);

    const std::string base = dir.File("scan");
    const std::string lock = "-lockfile:tm-endless-" + std::to_string(GetCurrentProcessId());
    const std::string args = "-v " + lock + " \"-cfg:" + dir.File("endless.cxz") + "\" \"-l:" + base + "\" -o:PC1.xsf";
    ASSERT_EQ(tmtest::RunScanner(args, 60000), static_cast<uint32_t>(-1));
    EXPECT_GT(tmtest::ReadFileBytes(base + ".xsf").size(), 100u);
    const std::string log = tmtest::ReadFileText(base + ".log");
    EXPECT_NE(log.find("the transfer was stopped"), std::string::npos) << log;
    // The exit line is the run's last, after the log's own copy to the
    // server: only the logger's closing line follows it.
    const std::string exitLine = "] exit: rc = -1\r\n";
    const size_t at = log.find(exitLine);
    ASSERT_NE(at, std::string::npos) << log;
    const std::string rest = log.substr(at + exitLine.size());
    EXPECT_TRUE(rest.empty() || (rest.find("\r\n") == rest.size() - 2 && rest.find("] Logging ended") != std::string::npos))
        << rest;
    // The log's copy cannot change the exit code: its failure is a warning.
    const std::string logCopy = "CFileTransfer::Upload: " + server.Url("/up/PC1.log") + " answered with more than";
    EXPECT_LT(log.find("] Warning: " + logCopy), at) << log;
    EXPECT_EQ(log.find("Error: " + logCopy), std::string::npos) << log;
}

}  // namespace
