#pragma once
// Snapshots: the drive's parameters saved as a parameter file before a command
// that overwrites many of them, so the drive can be put back. They live in a
// folder of their own beside the settings file, named by the local time they
// were taken; only the newest ones are kept.

#include <filesystem>
#include <string>
#include <vector>

#include "drive/app/kelvara_app.h"
#include "drive/params/parameter_file.h"

inline constexpr char kSnapshotFolder[] = "snapshots";
inline constexpr int kSnapshotsKept = 20;

// The folder beside system.ini.
std::filesystem::path SnapshotDir(const std::filesystem::path& settingsDir);

struct SnapshotInfo {
    std::filesystem::path path;
    std::string time;  // "2026-12-14 15:52:30", from the name
};

// "snapshot-20261214-155230-123.dat" for now (local time, milliseconds), with
// "-st03" before the extension when `station` > 0.
std::string SnapshotFileName(int station = 0);

// Snapshot files of `dir`, newest first. Files of other names are not listed.
std::vector<SnapshotInfo> ListSnapshots(const std::filesystem::path& dir);

// Removes the oldest snapshots beyond `keep`; other files are left alone.
void PruneSnapshots(const std::filesystem::path& dir, int keep = kSnapshotsKept);

// Saves the parameter image in `dir` (created when missing) and prunes the
// folder; for a caller that has just read every group. `path` receives the new
// file; `error` why nothing was saved.
bool SaveSnapshot(const CKelvaraApp& app, const std::filesystem::path& dir,
                  std::filesystem::path& path, std::u16string& error, int station = 0);

// Reads every group from the drive and, only when every read worked, saves
// them as SaveSnapshot does.
bool TakeSnapshot(CKelvaraApp& app, const std::filesystem::path& dir, std::filesystem::path& path,
                  std::u16string& error, int station = 0);
