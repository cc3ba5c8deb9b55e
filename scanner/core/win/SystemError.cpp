/*
 * Fetches the system message for an error code through FormatMessageA, which allocates the buffer
 * itself. The buffer is then freed with LocalFree, and trailing carriage returns, line feeds and
 * spaces are cut off.
 */
#include "core/win/SystemError.h"

#include <windows.h>

std::string WinGetSystemErrorText(uint32_t code) {
    char* text = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = n && text ? std::string(text, n) : std::string();
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return message;
}
