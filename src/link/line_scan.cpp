#include "link/line_scan.h"

#include <algorithm>
#include <string>

#include "link/line_stats.h"
#include "link/rtu_transaction.h"

namespace {

constexpr int kRates[] = {115200, 19200, 9600, 57600, 38400, 4800};

// Register 0 exists on every drive; a drive that refuses it still answers.
constexpr int kProbeRegister = 0;

// One register of a drive that just answered; a second try, because a
// drive that is there is worth one more request.
ScanIdentity ReadIdentity(LinkPort* ctx, int station, int address) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) {
            CountRetry();
        }
        std::vector<std::uint8_t> request{static_cast<std::uint8_t>(station), 0x03};
        rtu::PutWord(request, address);
        rtu::PutWord(request, 1);
        rtu::Reply reply;
        if (rtu::Transact(ctx, std::move(request), reply) == rtu::TxStatus::Ok &&
            reply.length == 7 && reply.bytes[1] == 0x03 && reply.bytes[2] == 2) {
            return {true, static_cast<std::int16_t>(rtu::WordAt(reply, 3))};
        }
        if (LinkLost(ctx) || rtu::IsExceptionReply(reply, 0x03)) {
            break;
        }
    }
    return {};
}

}  // namespace

std::vector<int> ScanBaudOrder(int selected) {
    std::vector<int> order;
    if (std::find(std::begin(kRates), std::end(kRates), selected) != std::end(kRates)) {
        order.push_back(selected);
    }
    for (int rate : kRates) {
        if (rate != selected) {
            order.push_back(rate);
        }
    }
    return order;
}

std::chrono::microseconds ScanResponseTimeout(int baud) {
    // The library's time-out runs from the end of our write, which on a real
    // port is before the 8-byte request has left the adapter.
    constexpr long long kRequestBits = 8 * 10;
    constexpr std::chrono::microseconds kTurnaround(40000);
    const long long wireUs = baud > 0 ? kRequestBits * 1000000LL / baud : 0;
    return kTurnaround + std::chrono::microseconds(wireUs);
}

ScanResult ScanLine(const ScanPlan& plan, const std::function<bool(int baud, int station)>& probe,
                    const std::function<void(const ScanHit&)>& found) {
    ScanResult result;
    for (int baud : plan.bauds) {
        LinkOpenError error = LinkOpenError::None;
        LinkPort* ctx =
            OpenLink(plan.device, baud, plan.stations.empty() ? 1 : plan.stations[0], &error);
        if (ctx == nullptr) {
            // A port that cannot be opened at one rate cannot at another.
            result.openError = error;
            return result;
        }
        const auto timeout = ScanResponseTimeout(baud);
        SetLinkTimeouts(ctx, static_cast<int>((timeout.count() + 999) / 1000),
                        static_cast<int>((timeout.count() + 999) / 1000));
        // No station is skipped because others were silent: a drive ignores
        // every address but its own, so silence at station 1..k says nothing
        // about station k+1. The probes are instead kept short enough that a
        // whole silent line fits the time budget. Only a line that is gone
        // (adapter unplugged) ends the rate early.
        for (int station : plan.stations) {
            if (probe && !probe(baud, station)) {
                result.cancelled = true;
                CloseLink(ctx);
                return result;
            }
            std::vector<std::uint8_t> request{static_cast<std::uint8_t>(station), 0x03};
            rtu::PutWord(request, kProbeRegister);
            rtu::PutWord(request, 1);
            rtu::Reply reply;
            // An exception reply from the addressed station is a drive too.
            const rtu::TxStatus status = rtu::Transact(ctx, std::move(request), reply);
            if (status != rtu::TxStatus::Ok && reply.length > 0) {
                const rtu::TxRecord& tx = rtu::LastTx();
                std::string what =
                    status == rtu::TxStatus::Rejected && tx.crcFailed
                        ? "a reply that failed its CRC check"
                    : status == rtu::TxStatus::Rejected
                        ? "a reply from station " + std::to_string(tx.repliedStation)
                        : std::to_string(reply.length) + " bytes of a reply that did not finish";
                result.heard.push_back({station, baud, std::move(what)});
            }
            if (status == rtu::TxStatus::Ok) {
                ScanHit hit{station, baud, {}};
                for (int address : plan.identityRegisters) {
                    hit.identity.push_back(ReadIdentity(ctx, station, address));
                }
                result.found.push_back(hit);
                if (found) {
                    found(hit);
                }
            }
            if (LinkLost(ctx)) {
                break;
            }
        }
        CloseLink(ctx);
    }
    return result;
}
