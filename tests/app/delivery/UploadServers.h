// What tests/app/delivery/native/upload_servers.py tells the test programs it
// starts about its loopback servers.
#pragma once
#include <fstream>
#include <map>
#include <string>

namespace tmtest {

// The servers write Linux paths; a Windows build sees them on drive Z:.
inline std::string ServerPath(std::string path) {
#ifdef _WIN32
    for (char& c : path)
        if (c == '/') c = '\\';
    path = "Z:" + path;
#endif
    return path;
}

// The name=value lines of the file that TM_UPLOAD_SERVERS names.
inline std::map<std::string, std::string> ReadUploadServers(const std::string& list) {
    std::map<std::string, std::string> info;
    std::ifstream in(ServerPath(list));
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) info[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return info;
}

}  // namespace tmtest
