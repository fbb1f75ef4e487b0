// Which install flow the window runs: the shipped one, or in test builds a scripted
// stand-in chosen by the environment (KROVLIN_TEST_INSTALL_FLOW=scripted).
#pragma once

#include "install/InstallFlow.h"

InstallFlow ChooseInstallFlow(InstallFlow shipped);

// On the record's loader thread, before the window gets the record: in test builds it waits
// while the file named by KROVLIN_TEST_RECORD_GATE does not exist, so that a test can work on
// the first page before the record arrives. Returns at once in the shipped build.
void HoldRecordForTest();
