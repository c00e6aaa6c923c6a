#pragma once
// The reminder after params set and params import: writes that were not
// stored permanently are lost at the drive's next power-off.

#include <cstdint>
#include <vector>

class CKelvaraApp;

// Where the journal ends before the command writes: its entries after this
// point are the command's own.
std::uintmax_t JournalEnd(const CKelvaraApp& app);

// Says on stderr, in one line per station, how many parameters each of
// `stations` holds unstored, when the journal's entries after `start` show
// that this command wrote any of them. Nothing without a journal.
void RemindUnstored(const CKelvaraApp& app, const std::vector<int>& stations, std::uintmax_t start);
