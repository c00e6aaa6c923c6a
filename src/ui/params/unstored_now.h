#pragma once
// The parameters the connected drive holds only until its power-off, as the
// change journal tells it, for the status bar, the parameter grids and the
// question before the link is closed. GUI thread only.

#include <set>

// Parameter registers written since the drive's last store; empty when not
// connected or when nothing is recorded.
std::set<int> UnstoredParametersNow();
