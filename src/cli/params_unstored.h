#pragma once
// The reminder after params set and params import: writes that were not
// stored permanently are lost at the drive's next power-off.

#include <vector>

class CKelvaraApp;

// Says on stderr, in one line per station, how many parameters each of
// `stations` holds unstored, when this run (started at `runStart`, seconds
// since the epoch) wrote any of them. Nothing without a journal.
void RemindUnstored(const CKelvaraApp& app, const std::vector<int>& stations, long long runStart);
