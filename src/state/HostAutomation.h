#pragma once

// Host automation lives in state/automation; this name stays until every includer moves.
#include "state/automation/HostAutomation.h"
