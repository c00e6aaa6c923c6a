#pragma once
// The command line's way to the drive: the line is opened, used and closed on
// the one thread of a link owner, as in the window, so no command ever holds
// the port outside a job and the owner's rules (one request at a time, a
// bounded close) hold for kelvaractl too. A command runs its transfers as
// jobs and waits for each; a job may be a whole sequence (a backup with its
// attempts, a recording), so the line sees the same requests as before.

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "link/link_owner.h"
#include "link/modbus_link.h"
#include "link/rtu_transaction.h"

struct LinkOptions;
class CKelvaraApp;

class CliLink {
public:
    // A link of its own, for commands that keep no application state.
    CliLink();
    // The application's link, whose jobs see app.modbusCtx: its group and
    // block transfers and the journal they write work as in the window.
    explicit CliLink(CKelvaraApp& app);
    ~CliLink();
    CliLink(const CliLink&) = delete;
    CliLink& operator=(const CliLink&) = delete;

    // Opens the line for `options` in a job; false after saying on stderr why
    // it cannot be opened.
    bool Open(const LinkOptions& options);

    // Runs `work(port)` on the link thread and hands back its result; an
    // exception thrown there is thrown again here. After Stop the work runs
    // here with no port, so it fails without touching the line. Only Open
    // swaps the port.
    template <typename Work>
    auto Run(Work work) -> decltype(work(std::declval<LinkPort*&>()));

    // Closes the line and ends the link thread.
    void Stop();

    LinkOwner& Owner() { return *owner_; }

private:
    std::unique_ptr<LinkOwner> own_;
    LinkOwner* owner_ = nullptr;
    CKelvaraApp* app_ = nullptr;
};

template <typename Work>
auto CliLink::Run(Work work) -> decltype(work(std::declval<LinkPort*&>())) {
    using Result = decltype(work(std::declval<LinkPort*&>()));
    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> result;
    // The last request's record goes along with the job and comes back, so a
    // failure is explained as if the command had sent the request itself.
    rtu::TxRecord last = rtu::LastTx();
    owner_->Call(this, LinkOwner::Priority::User, [&](LinkPort*& port) {
        rtu::AdoptTx(last);
        // A job must not throw on the link thread: that would end the
        // program there, so the exception travels back to the command.
        try {
            if constexpr (std::is_void_v<Result>) {
                work(port);
                result.emplace(true);
            } else {
                result.emplace(work(port));
            }
        } catch (...) {
            failure = std::current_exception();
        }
        last = rtu::LastTx();
    });
    rtu::AdoptTx(last);
    if (failure) {
        std::rethrow_exception(failure);
    }
    if constexpr (!std::is_void_v<Result>) {
        return std::move(*result);
    }
}
