#pragma once
// The drive side of the parameter page's commands, shared with `kelvaractl
// params`: reading every group, importing file values group by group, and the
// two one-register drive commands (factory values, permanent storage).

#include <functional>
#include <string>
#include <vector>

#include "base/register_map.h"
#include "drive/app/kelvara_app.h"
#include "drive/params/parameter_file.h"

inline constexpr int kRestoreFactoryRegister = regmap::kRestoreFactory;
inline constexpr int kStorePermanentlyRegister = regmap::kStorePermanent;

// Show Screen texts of the commands' results, the same on the page and the
// command line.
inline constexpr int kFileLengthWrongText = 58;
inline constexpr int kImportFailedText = 97;
inline constexpr int kImportDoneText = 99;
inline constexpr int kFactoryAskText = 100;
inline constexpr int kFactoryFailedText = 101;
inline constexpr int kFactoryDoneText = 103;
inline constexpr int kStoreAskText = 104;
inline constexpr int kStoreFailedText = 106;
inline constexpr int kStoreDoneText = 108;

// Reads P0..P4 in turn; failed reads leave older image words. `progress` is
// told 15, 20, 25, 30, 35 after each group. Returns whether every read worked;
// `firstError` then names the first read that failed.
bool ReadAllParameterGroups(CKelvaraApp& app, const std::function<void(int)>& progress = nullptr,
                            std::u16string* firstError = nullptr);

// Every writable row whose file value lies outside its limits, one message
// each in the grid's out-of-range wording. An import writes nothing unless
// this is empty: a half-imported drive is worse than none.
std::vector<std::u16string> ImportLimitViolations(const CReadCfgFile& cfg,
                                                  const ParameterGroupValues& values);

// Writes group g and reads it back, for g = 0..4, read-only rows skipped;
// stops at the first group whose write fails (errorText then begins with a
// comma, `failedGroup` names the group). `progress` is told 20 * (g + 1).
bool ImportParameterGroups(CKelvaraApp& app, const ParameterGroupValues& values,
                           std::u16string& errorText, int* failedGroup = nullptr,
                           const std::function<void(int)>& progress = nullptr);

// Writes 1 to `reg` in one request with both link time-outs raised to 3 s,
// restoring 100 ms and 500 ms afterwards whatever happens. On failure
// errorText is "地址%d写入失败..." with the explanation. Sets commError.
bool SendDriveCommand(CKelvaraApp& app, int reg, std::u16string& errorText);

// Raises both time-outs for one slow request and restores the usual ones on
// every way out of the scope.
class SlowRequestTimeouts {
public:
    explicit SlowRequestTimeouts(LinkPort* ctx);
    ~SlowRequestTimeouts();
    SlowRequestTimeouts(const SlowRequestTimeouts&) = delete;
    SlowRequestTimeouts& operator=(const SlowRequestTimeouts&) = delete;

private:
    LinkPort* ctx_;
};
