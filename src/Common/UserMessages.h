// The main window's private messages, in one place.
#pragma once

#include <windows.h>

constexpr UINT UM_SHOW_LINKS = WM_USER + 1;       // make install_setting and license_link visible
constexpr UINT UM_INSTALL_ENDED = WM_USER + 2;    // the worker's run has ended
constexpr UINT UM_QUIT = WM_USER + 3;             // the message box asks the process to quit
constexpr UINT UM_DELETE_DOWNLOAD = WM_USER + 4;  // delete the downloaded installer and its task file
