// The application's own window and thread messages, in one place (the toolkit keeps its own
// in win/WindowMessages.h, high in the WM_APP range). Each value is used once, so a message
// that reaches the wrong window is never mistaken for another.
#pragma once

#include <windows.h>

// The main window.
constexpr UINT UM_SHOW_LINKS = WM_USER + 1;       // make install_setting and license_link visible
constexpr UINT UM_INSTALL_ENDED = WM_USER + 2;    // the worker's run has ended
constexpr UINT UM_QUIT = WM_USER + 3;             // the message box asks the process to quit
constexpr UINT UM_DELETE_DOWNLOAD = WM_USER + 4;  // delete the downloaded installer and its task file

// The launch splash: its launch thread is over.
constexpr UINT UM_LAUNCH_DONE = WM_USER + 5;

// The unattended run ("/quiet").
constexpr UINT UM_RUN_ENDED = WM_USER + 6;      // to the main thread: the worker's run is over
constexpr UINT UM_STOP_AND_WAIT = WM_USER + 7;  // to the stop window: stop the run, return when it is over
