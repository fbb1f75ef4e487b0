/*
 * Shipped-build versions: the flow passed in runs as is, and the record is never held back.
 */
#include "Common/InstallFlowChoice.h"

InstallFlow ChooseInstallFlow(InstallFlow shipped) { return shipped; }

void HoldRecordForTest() {}
