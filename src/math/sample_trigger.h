#pragma once
// Level trigger of the recorder, evaluated on the samples of one channel as
// they arrive. The drive keeps sampling; the trigger only decides which run of
// `windowPoints` samples the display shows, with a share of it before the event.

#include <cstddef>
#include <cstdint>
#include <optional>

enum class TriggerMode { Off, Auto, Single, Normal };
enum class TriggerEdge { Rising, Falling, Alarm };  // Alarm: the value leaving 0

struct TriggerSettings {
    TriggerMode mode = TriggerMode::Off;
    TriggerEdge edge = TriggerEdge::Rising;
    double level = 0.0;   // in the same unit as the values pushed
    int prePercent = 10;  // share of the window before the trigger, 0 to 90
    std::size_t windowPoints = 1000;
};

// A complete window: samples [first, first + windowPoints) counted from the
// first sample pushed since the trigger was (re)started.
struct TriggerFrame {
    std::uint64_t first = 0;
    std::uint64_t trigger = 0;  // sample that met the condition; meaningless when !triggered
    bool triggered = false;     // false for a frame that Auto shows for want of a trigger
};

class SampleTrigger {
public:
    explicit SampleTrigger(const TriggerSettings& settings = {});

    // Starts over: sample numbering from 0, armed (Single included).
    void Restart(const TriggerSettings& settings);
    // Arms a Single trigger again after it has fired, numbering going on.
    void Rearm();

    // The next sample of the trigger channel. Returns the window that this
    // sample completes, if any.
    std::optional<TriggerFrame> Push(double value);

    const TriggerSettings& settings() const { return settings_; }
    std::uint64_t samplesSeen() const { return count_; }
    std::size_t preSamples() const { return pre_; }
    // A Single trigger that has delivered its frame waits for Rearm.
    bool holding() const { return holding_; }
    // The sample that met the condition while its window is still filling.
    std::optional<std::uint64_t> pendingTrigger() const { return pending_; }

private:
    bool Condition(double previous, double value) const;

    TriggerSettings settings_;
    std::size_t pre_ = 0;
    std::uint64_t count_ = 0;
    std::uint64_t armedFrom_ = 0;  // earliest sample that may trigger
    std::uint64_t autoDue_ = 0;    // Auto: sample count at which a window is shown untriggered
    std::optional<double> previous_;
    std::optional<std::uint64_t> pending_;  // triggered, waiting for the post-trigger part
    bool holding_ = false;
};
