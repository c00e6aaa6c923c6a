#include "cli/cli_link.h"

#include <chrono>
#include <cstdio>

#include "cli/link_options.h"
#include "drive/app/kelvara_app.h"

namespace {

// Nothing is queued behind a command's own jobs, so a stop only closes the
// port; the bound is for a request still under way.
constexpr std::chrono::seconds kStopLimit(10);

}  // namespace

CliLink::CliLink() : own_(std::make_unique<LinkOwner>()), owner_(own_.get()) {}

CliLink::CliLink(CKelvaraApp& app) : owner_(&app.Link()), app_(&app) {}

CliLink::~CliLink() {
    Stop();
}

bool CliLink::Open(const LinkOptions& options) {
    if (options.device.empty()) {
        std::fprintf(stderr, "kelvaractl: give the line with --device PATH or --port COMn\n");
        return false;
    }
    // A stopped owner takes jobs again: one line after another (one station
    // after another) goes through the same object.
    if (app_ != nullptr) {
        owner_ = &app_->Link();
    } else if (owner_->Stopped()) {
        owner_->Restart();
    }
    LinkOpenError error = LinkOpenError::Other;
    const bool opened = Run([&](LinkPort*& port) {
        if (!owner_->OnLinkThread()) {
            return false;  // the owner would not take the job: no port to keep it in
        }
        CloseLink(port);
        error = LinkOpenError::None;
        port = OpenLink(options.device, options.baud, options.station, &error);
        if (port != nullptr && options.responseTimeoutMs != 100) {
            SetLinkTimeouts(port, options.responseTimeoutMs, 500);
        }
        return port != nullptr;
    });
    if (app_ != nullptr) {
        app_->connected = opened ? 1 : 0;
    }
    if (!opened) {
        std::fprintf(stderr, "kelvaractl: cannot open %s: %s\n", options.device.c_str(),
                     LinkOpenErrorText(error));
    }
    return opened;
}

void CliLink::Stop() {
    if (app_ != nullptr) {
        app_->StopLink(kStopLimit);  // closes app.modbusCtx on the link thread
    } else {
        own_->Stop(kStopLimit);
    }
}
