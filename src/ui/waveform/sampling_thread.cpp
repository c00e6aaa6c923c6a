#include "ui/waveform/sampling_thread.h"

#include "ui/widgets/gui_mailbox.h"

SamplingThread::SamplingThread(SamplingShared& shared, LinkOwner& owner,
                               const std::atomic<int>& connected,
                               std::atomic<std::uint8_t>& commError, QObject* parent)
    : QObject(parent), shared_(shared) {
    qRegisterMetaType<SampleBatch>("SampleBatch");
    link_ = std::make_unique<OwnedSamplingLink>(owner, shared, connected);
    loop_ = std::make_unique<SamplingLoop>(
        *link_, shared, connected, commError,
        [this](std::uint64_t run, std::vector<DecodedSample>&& batch) {
            // Emitted on the GUI thread: the batch crosses through the mailbox,
            // whose hand-over the thread sanitizer sees. This object outlives
            // the thread, so its guard may be taken here.
            SendToGui(this,
                      [this, run, batch = std::move(batch)] { emit SamplesReady(run, batch); });
        });
    thread_ = std::thread([this] { loop_->Run(); });
}

SamplingThread::~SamplingThread() {
    Finish();
}

void SamplingThread::Finish() {
    shared_.threadExit = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}
