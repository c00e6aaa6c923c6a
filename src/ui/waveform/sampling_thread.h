#pragma once
// The waveform page's worker: runs the sampling loop on a thread of its own and
// hands every batch of decoded values to the GUI thread, where it is emitted,
// so values of one channel arrive in the order they were fetched.
// Destroying it ends the loop and waits for the thread, so it never outlives
// the page whose flags it uses.

#include <QObject>
#include <memory>
#include <thread>

#include "drive/waveform/owned_sampling_link.h"
#include "drive/waveform/sampling_loop.h"

using SampleBatch = std::vector<DecodedSample>;
Q_DECLARE_METATYPE(SampleBatch)

class SamplingThread : public QObject {
    Q_OBJECT
public:
    // Every request of the loop is a job of `owner`.
    SamplingThread(SamplingShared& shared, LinkOwner& owner, const std::atomic<int>& connected,
                   std::atomic<std::uint8_t>& commError, QObject* parent = nullptr);
    ~SamplingThread() override;

    // Sets threadExit and waits until the loop has left (the cycle in progress
    // is finished first). Safe to call twice.
    void Finish();

signals:
    void SamplesReady(quint64 run, const SampleBatch& batch);

private:
    SamplingShared& shared_;
    std::unique_ptr<OwnedSamplingLink> link_;
    std::unique_ptr<SamplingLoop> loop_;
    std::thread thread_;
};
