#include "ui/waveform/sampling_thread.h"

SamplingThread::SamplingThread(SamplingShared& shared, LinkOwner& owner,
                               const std::atomic<int>& connected,
                               std::atomic<std::uint8_t>& commError, QObject* parent)
    : QObject(parent), shared_(shared) {
    qRegisterMetaType<SampleBatch>("SampleBatch");
    link_ = std::make_unique<OwnedSamplingLink>(owner, shared, connected);
    loop_ = std::make_unique<SamplingLoop>(
        *link_, shared, connected, commError,
        [this](std::uint64_t run, std::vector<DecodedSample>&& batch) {
            // Emitted on the worker thread; the receivers live on the GUI thread,
            // so Qt queues the call with a copy of the batch.
            emit SamplesReady(run, batch);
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
