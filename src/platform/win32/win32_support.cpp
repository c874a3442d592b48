// SPDX-License-Identifier: MIT
#include "platform/win32/win32_support.h"

#include "base/failure.h"

namespace lumeko::platform {

namespace {

// Converts text between code-page bytes and UTF-16, and turns system error codes into messages.
// The named converters only choose a code page for the two helpers here. Each helper calls the
// system twice, first without a buffer to learn the length, then to fill a string of that size.
std::wstring wide_from(UINT code_page, std::string_view bytes) {
    // The system call treats a length of zero as an error, so empty text never reaches it.
    if (bytes.empty()) return {};
    const int size = static_cast<int>(bytes.size());
    // With an explicit size the view needs no terminator, and none is counted in the length.
    const int length = MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(code_page, 0, bytes.data(), size, text.data(), length);
    return text;
}

std::string bytes_from(UINT code_page, std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(code_page, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(code_page, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

}  // namespace

std::wstring wide_from_oem(std::string_view bytes) { return wide_from(CP_OEMCP, bytes); }

std::wstring wide_from_utf8(std::string_view bytes) { return wide_from(CP_UTF8, bytes); }

std::string oem_from_wide(std::wstring_view text) { return bytes_from(CP_OEMCP, text); }

std::string utf8_from_wide(std::wstring_view text) { return bytes_from(CP_UTF8, text); }

std::wstring wide_from_name(std::string_view name, NameText text) {
    return text == NameText::utf8 ? wide_from_utf8(name) : wide_from_oem(name);
}

std::string name_from_wide(std::wstring_view name, NameText text) {
    return text == NameText::utf8 ? utf8_from_wide(name) : oem_from_wide(name);
}

std::string system_message(DWORD error) {
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in text, hence the cast. Inserts such
    // as %1 stay as they are, since no arguments are passed.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length > 0 ? oem_from_wide(std::wstring_view(text, length)) : std::string();
    // Still null when no message was found, which LocalFree accepts.
    LocalFree(text);
    // "Access is denied.\r\n" becomes "Access is denied".
    while (!message.empty() &&
           (message.back() == '\r' || message.back() == '\n' || message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    // An unknown code still gets a text, such as "system error 12345".
    if (message.empty()) message = "system error " + std::to_string(error);
    return message;
}

void fail_with_last_error() { fail(system_message(GetLastError())); }

}  // namespace lumeko::platform
