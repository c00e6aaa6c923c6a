#pragma once
// The code and the cause a failure message shows after "失败代码:" and
// "代码解析:". Only a reply that passed its checks carries a code of the
// drive's; after a time-out, a CRC error or a reply from another station the
// code is 0 and the cause says what happened on the line. Taken on the thread
// that made the failed request, right after it.

#include <string>

#include "base/text_util.h"
#include "link/rtu_transaction.h"

struct FailureCause {
    int code = 0;
    std::u16string text;
};

inline FailureCause LastFailureCause(int code) {
    const rtu::TxRecord& tx = rtu::LastTx();
    return {tx.status == rtu::TxStatus::Ok ? code : 0, rtu::FailureCauseText(code, tx)};
}

// "地址%d写入失败，失败代码:%d, 代码解析:" for `address`, then the cause.
inline std::u16string WriteFailureText(int address, const FailureCause& cause) {
    return FormatU16("地址%d写入失败，失败代码:%d, 代码解析:", address, cause.code) + cause.text;
}
