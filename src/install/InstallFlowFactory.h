// The install flow of this installer, for the main window's owner to hand to the window.
#pragma once

#include "install/InstallFlow.h"
#include "install/InstallSettings.h"

// The shipped settings: the build's pinned signing keys, the analytics client for events.
InstallSettings DefaultInstallSettings();

InstallFlow MakeInstallFlow(InstallSettings settings = DefaultInstallSettings());
