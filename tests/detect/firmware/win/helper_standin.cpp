// A 64-bit stand-in for the 16-bit helper: finds the scanner's dialog and
// sends the blocks that TM_STANDIN_MODE names; writes its command line and
// the answers it got to the file TM_STANDIN_OUT.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Returns an empty string both when the variable is unset and when its value needs 1024 bytes or
// more, because GetEnvironmentVariableA then returns the size it would need instead of the length
// it copied.
std::string Env(const char* name) {
    char value[1024] = {};
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n && n < sizeof value ? value : "";
}

// Builds a 32-byte entry with "_SM_" at offset 0, "_DMI_" at offset 16 and the table length
// little-endian at bytes 22 and 23; Entry(0x40) puts 0x40 in byte 22 and 0 in byte 23.
std::vector<unsigned char> Entry(unsigned short tableLength) {
    std::vector<unsigned char> entry(32, 0);
    std::memcpy(entry.data(), "_SM_", 4);
    std::memcpy(entry.data() + 16, "_DMI_", 5);
    entry[22] = static_cast<unsigned char>(tableLength);
    entry[23] = static_cast<unsigned char>(tableLength >> 8);
    return entry;
}

// Fills blocks × 512 bytes with 0xC5 and then writes the 55h AAh signature and the block count at
// the start, so Rom(2) is 1024 bytes whose third byte is 2.
std::vector<unsigned char> Rom(unsigned char blocks) {
    std::vector<unsigned char> rom(blocks * 512u, 0xC5);
    rom[0] = 0x55, rom[1] = 0xAA, rom[2] = blocks;
    return rom;
}

}  // namespace

int main() {
    const std::string mode = Env("TM_STANDIN_MODE");
    // When TM_STANDIN_OUT is unset, the open of an empty path fails, out stays null, and every
    // later write is skipped.
    FILE* out = std::fopen(Env("TM_STANDIN_OUT").c_str(), "w");
    if (out) std::fprintf(out, "%s\n", GetCommandLineA());
    // The file is closed before the 120-second sleep, so the command line is already on disk while
    // the process hangs.
    if (mode == "hang") {
        if (out) std::fclose(out);
        Sleep(120000);
        return 0;
    }
    HWND scanner = nullptr;
    // Polls up to 100 times at 50 ms, about five seconds; if the window never appears, scanner
    // stays null and each send records -1.
    for (int i = 0; i < 100 && !scanner; ++i) {
        scanner = FindWindowA(nullptr, "Tf_WinScn");
        if (!scanner) Sleep(50);
    }
    // This window's handle goes out as the sender in wParam; the two modes below replace it with
    // the scanner's own handle or with zero.
    HWND own = CreateWindowA("STATIC", "", 0, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    WPARAM sender = reinterpret_cast<WPARAM>(own);
    if (mode == "wrongsender") sender = reinterpret_cast<WPARAM>(scanner);
    if (mode == "nosender") sender = 0;

    auto send = [&](ULONG_PTR dwData, const std::vector<unsigned char>& data) {
        COPYDATASTRUCT block = {dwData, static_cast<DWORD>(data.size()), const_cast<unsigned char*>(data.data())};
        // SendMessageA returns only after the scanner's window procedure has handled the block, so
        // the answer written is that procedure's result.
        const LRESULT answer = scanner ? SendMessageA(scanner, WM_COPYDATA, sender, reinterpret_cast<LPARAM>(&block)) : -1;
        // Each line is dwData in hex, the size in decimal and the answer; the 0x10000-byte F000h
        // block is written as "f000:65536=" followed by the answer.
        if (out) std::fprintf(out, "%lx:%lu=%ld\n", static_cast<unsigned long>(dwData),
                              static_cast<unsigned long>(data.size()), static_cast<long>(answer));
    };
    if (mode == "short") {
        // The 31-byte block is one byte shorter than the 32-byte entry that Entry builds.
        send(1, std::vector<unsigned char>(31, 0));
        send(0xF000, std::vector<unsigned char>(0x8000, 0xF0));
    } else if (mode == "oversized") {
        // The table block is 0x41 bytes against the 0x40 announced in the entry, and the F000h
        // block is 0x10001 bytes, one more than in the default sequence.
        send(1, Entry(0x40));
        send(2, std::vector<unsigned char>(0x41, 0x7A));
        send(0xF000, std::vector<unsigned char>(0x10001, 0xF0));
        send(0xC000, Rom(2) /* announced as 2 blocks */);
    } else {
        send(1, Entry(0x40));
        send(2, std::vector<unsigned char>(0x40, 0x7A));
        send(0xC000, Rom(2));
        send(0xF000, std::vector<unsigned char>(0x10000, 0xF0));
        send(0xF001, Rom(1));
    }
    // The file is closed before the window is destroyed, so the answers are flushed whatever
    // DestroyWindow does.
    if (out) std::fclose(out);
    if (own) DestroyWindow(own);
    return 0;
}
