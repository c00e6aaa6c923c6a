#include "math/sample_trigger.h"

#include <algorithm>
#include <cmath>

SampleTrigger::SampleTrigger(const TriggerSettings& settings) {
    Restart(settings);
}

void SampleTrigger::Restart(const TriggerSettings& settings) {
    settings_ = settings;
    settings_.prePercent = std::clamp(settings_.prePercent, 0, 90);
    settings_.windowPoints = std::max<std::size_t>(settings_.windowPoints, 1);
    pre_ = settings_.windowPoints * static_cast<std::size_t>(settings_.prePercent) / 100;
    count_ = 0;
    // The first event needs its pre-trigger share already recorded.
    armedFrom_ = pre_;
    autoDue_ = settings_.windowPoints;
    previous_.reset();
    pending_.reset();
    holding_ = false;
}

void SampleTrigger::Rearm() {
    if (!holding_) {
        return;
    }
    holding_ = false;
    armedFrom_ = count_ + pre_;
    previous_.reset();
}

bool SampleTrigger::Condition(double previous, double value) const {
    switch (settings_.edge) {
        case TriggerEdge::Rising:
            return previous < settings_.level && value >= settings_.level;
        case TriggerEdge::Falling:
            return previous > settings_.level && value <= settings_.level;
        case TriggerEdge::Alarm:
            return previous == 0.0 && value != 0.0;
    }
    return false;
}

std::optional<TriggerFrame> SampleTrigger::Push(double value) {
    const std::uint64_t index = count_++;
    const std::optional<double> previous = previous_;
    // A NaN (a gap in the data) neither triggers nor serves as the sample before one.
    previous_ = std::isnan(value) ? std::nullopt : std::optional<double>(value);
    if (settings_.mode == TriggerMode::Off || holding_) {
        return std::nullopt;
    }
    const std::uint64_t window = settings_.windowPoints;
    if (!pending_ && index >= armedFrom_ && previous && !std::isnan(value) &&
        Condition(*previous, value)) {
        pending_ = index;
    }
    if (pending_) {
        const std::uint64_t first = *pending_ - pre_;
        if (index + 1 < first + window) {
            return std::nullopt;
        }
        TriggerFrame frame{first, *pending_, true};
        pending_.reset();
        // Frames do not overlap: the next event needs a fresh pre-trigger share.
        armedFrom_ = index + 1 + pre_;
        autoDue_ = index + 1 + window;
        holding_ = settings_.mode == TriggerMode::Single;
        return frame;
    }
    // Auto shows the newest window when a whole window has passed since arming
    // without an event, so a signal that never crosses the level is still seen.
    if (settings_.mode == TriggerMode::Auto && index + 1 >= autoDue_) {
        autoDue_ = index + 1 + window;
        return TriggerFrame{index + 1 - window, 0, false};
    }
    return std::nullopt;
}
