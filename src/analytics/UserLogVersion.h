// The executable's file version as the analytics client reports it, "%d.%d.%d.%d" from the
// fixed version information; empty when there is none.
#pragma once

#include <string>

std::string ReadFileVersionText(const std::wstring& path);
std::string ReadOwnVersionText();
