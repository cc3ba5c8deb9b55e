// libFuzzer harness: any bytes as another agent's id file and registry
// values through the readers and the detection that stores them.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwRoot.h"
#include "detect/os/AgentIds.h"

namespace {

// Answers every agent source from the one input: registry text is the first 40 bytes, registry
// binary is all of them, the Windows directory is 8 bytes and any environment variable is 16
// bytes.
class CBytesSources : public IAgentSources {
public:
    CBytesSources(const uint8_t* data, size_t size) : m_Text(reinterpret_cast<const char*>(data), size) {}
    std::string RegistryText(const std::string&, const std::string&) override { return m_Text.substr(0, 40); }
    std::vector<uint8_t> RegistryBinary(const std::string&, const std::string&) override {
        return std::vector<uint8_t>(m_Text.begin(), m_Text.end());
    }
    // Reports every file as present, so the detection goes on to read each file it asks about.
    bool FileExists(const std::string&) override { return true; }
    std::string ProfileString(const std::string&, const std::string&, const std::string& key) override {
        // The start is the key length modulo the input size, so different keys read different
        // slices of up to 259 bytes; a 10-byte input with key "Id" gives bytes 2 to 9, and an
        // input no longer than the key gives an empty string.
        return m_Text.size() > key.size() ? m_Text.substr(key.size() % m_Text.size(), 259) : std::string();
    }
    std::string WindowsDirectory() override { return m_Text.substr(0, 8); }
    std::string EnvironmentVariable(const std::string&) override { return m_Text.substr(0, 16); }
    // An empty input gives a space as the boot drive.
    char BootDriveLetter() override { return m_Text.empty() ? ' ' : m_Text[0]; }
    bool QueryCcmSystem(std::string& role, std::string& type) override {
        role = m_Text.substr(0, 4);
        type = m_Text.size() > 4 ? m_Text.substr(4, 4) : std::string();
        return !m_Text.empty();
    }
    // Ignores the path asked for and always reads m_File, the temporary file that holds the
    // current input.
    bool ReadFirstLine(const std::string&, std::string& line) override { return ReadFirstFileLine(m_File, line); }

    std::string m_Text;
    std::string m_File;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runs once per process: it loads definitions only if none are loaded, and the process id in
    // the name keeps parallel fuzzing processes off each other's file.
    static const std::string file = [] {
        if (g_HwDefinitions.GetAll().GetCount() == 0) CDataFile().ReadHwDefinitions(TM_DEFINITIONS_FILE);
        return (std::filesystem::temp_directory_path() / ("agentfuzz-" + std::to_string(getpid()))).string();
    }();
    // The file is rewritten before detection, so ReadFirstLine sees this input; if the open fails,
    // the file keeps the previous input.
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    CBytesSources sources(data, size);
    // m_File must be set before the detection runs, because ReadFirstLine reads it.
    sources.m_File = file;
    CHwRoot store;
    CAgentIdDetect detect(store, sources);
    detect.DetectSmsIdentifiers();
    detect.DetectLanDeskId();
    std::string line;
    ReadFirstFileLine(file, line, 256);
    ExtractLanDeskId(line);
    FormatLanDeskUniqueId(std::vector<uint8_t>(data, data + size));
    return 0;
}
