// Toolkit messages go to the program's log, logger "default", at the Info level.
#pragma once

#include <easylogging++.h>

#define QVUI_LOG CLOG(INFO, "default")
