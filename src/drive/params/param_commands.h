#pragma once
// The drive side of the parameter page's commands, shared with `kelvaractl
// params`: reading every group, importing file values group by group, and the
// two one-register drive commands (factory values, permanent storage).

#include <functional>
#include <string>
#include <vector>

#include "base/register_map.h"
#include "drive/app/kelvara_app.h"
#include "drive/params/param_write.h"
#include "drive/params/parameter_file.h"

inline constexpr int kRestoreFactoryRegister = regmap::kRestoreFactory;
inline constexpr int kStorePermanentlyRegister = regmap::kStorePermanent;

// Show Screen texts of the commands' results, the same on the page and the
// command line.
inline constexpr int kFileLengthWrongText = 58;
inline constexpr int kImportFailedText = 97;
inline constexpr int kImportDoneText = 99;
// The program's own questions before the two drive commands: the
// configuration's texts may hold other words in any place.
inline constexpr char16_t kFactoryAskQuestion[] =
    u"确定要恢复出厂设置吗? 驱动器的全部参数将被出厂值替换。";
inline constexpr char16_t kStoreAskQuestion[] = u"确定要把参数永久保存到驱动器吗?";
inline constexpr int kFactoryFailedText = 101;
inline constexpr int kFactoryDoneText = 103;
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

// The rows ImportLimitViolations speaks of.
std::vector<ParameterRef> ImportLimitRows(const CReadCfgFile& cfg,
                                          const ParameterGroupValues& values);

// What the read after each group's write found.
struct ImportReadBack {
    // Rows the drive holds otherwise than written, judged right after their
    // group was read again.
    std::vector<ReadBackMismatch> mismatches;
    std::vector<int> unreadGroups;  // groups whose read after the write failed: unchecked
};

// Writes group g and reads it back, for g = 0..4, read-only rows skipped and
// the rows in `leave` not sent (the drive keeps its values there); stops at
// the first group whose write fails (errorText then begins with a comma,
// `failedGroup` names the group). `progress` is told 20 * (g + 1).
bool ImportParameterGroups(CKelvaraApp& app, const ParameterGroupValues& values,
                           std::u16string& errorText, int* failedGroup = nullptr,
                           const std::function<void(int)>& progress = nullptr,
                           const std::vector<ParameterRef>& leave = {},
                           ImportReadBack* readBack = nullptr);

// Writes 1 to `reg` in one request with both link time-outs raised to 3 s,
// restoring 100 ms and 500 ms afterwards whatever happens. On failure
// errorText is "地址%d写入失败..." with the explanation. Sets commError.
// With `rereadGroup` (0..4), that group is read again after a command the
// drive took, still under the 3 s time-outs: a drive busy restoring its
// factory values answers slowly.
bool SendDriveCommand(CKelvaraApp& app, int reg, std::u16string& errorText, int rereadGroup = -1);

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
