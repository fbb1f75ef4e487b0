// Which install flow the window runs: the shipped one, or in test builds a scripted
// stand-in chosen by the environment (KROVLIN_TEST_INSTALL_FLOW=scripted).
#pragma once

#include "install/InstallFlow.h"

InstallFlow ChooseInstallFlow(InstallFlow shipped);
