// SPDX-License-Identifier: MIT
#pragma once
// The paths by which the Windows files open what a lookup found: a held
// directory's, a name's in it, and the DOS device a name stands for. In
// entries.cpp.

#include <string>

#include "platform/entries.h"

namespace lumeko::platform {

// The DOS device a name stands for, with or without an extension, in any
// directory ("NUL", "nul.txt", "COM1.ASC"), or "" for an ordinary name.
std::string device_named(const std::string& file_name);

// The path the system knows a held directory by, in its long form
// ("\\?\C:\BBS"), which takes no device names and no "..".
std::wstring path_of(const HeldDirectory& directory);

// A name in a held directory, as the system is to open it: a device by
// its own name ("\\.\NUL"), anything else inside the directory.
std::wstring path_in(const HeldDirectory& directory, const std::string& name, NameText text = NameText::oem_code_page);

}  // namespace lumeko::platform
