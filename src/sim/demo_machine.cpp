#include "sim/demo_machine.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kCountsPerRev = 10000.0;
constexpr double kDt = 250e-6;  // kStep in seconds
constexpr std::int64_t kStepsPerMs = 4;
constexpr std::size_t kHistoryMs = 16384;  // long enough for a 0x55 reply at 4800 bit/s

// % of rated torque per rpm/s: the motor alone, and the machine with its load.
// The load is seven times the motor while the drive's factory setting assumes
// one: the speed loop is four times slower than its gain says, so the axis
// overshoots a little at the factory stiffness, more when it is raised, and
// settles cleanly once the inertia ratio is set right (700 %).
constexpr double kMotorInertia = 0.004;
constexpr double kMachineInertia = 8.0 * kMotorInertia;
constexpr double kTorqueLimit = 300.0;          // %
constexpr double kCurrentLoopSeconds = 0.0006;  // torque follows its command with this lag
// The drive's speed detection filter. Its lag, with the current loop's, is what
// makes a stiffer setting ring: the faster the loops, the less phase is left.
constexpr double kSpeedFilterSeconds = 0.001;
constexpr double kDwellAfterJog = 0.5;  // s before the move starts again

// Beyond this the machine skips whole move cycles instead of integrating them.
constexpr std::int64_t kLongGapSteps = 20 * 4000;

double Clamp(double v, double low, double high) {
    return std::min(std::max(v, low), high);
}

std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

double RampRate(int ms) {
    return ms > 0 ? 1000.0 * 1000.0 / ms : 0.0;
}

}  // namespace

DemoMachine::DemoMachine(Time start, std::uint32_t seed)
    : origin_(start), seed_(seed), history_(kHistoryMs) {
    Record();
}

std::int64_t DemoMachine::StepOf(Time t) const {
    if (t <= origin_) {
        return 0;
    }
    return std::chrono::duration_cast<std::chrono::microseconds>(t - origin_).count() /
           kStep.count();
}

void DemoMachine::SetTuning(const LoopTuning& tuning, Time now) {
    RunTo(StepOf(now));
    tuning_ = tuning;
}

void DemoMachine::Jog(int direction, int speedRpm, int accelMs, int decelMs, Time now) {
    RunTo(StepOf(now));
    jogTarget_ = direction * static_cast<double>(std::abs(speedRpm));
    jogAccel_ = RampRate(accelMs);
    jogDecel_ = RampRate(decelMs);
    if (mode_ == Mode::Off) {
        return;
    }
    if (direction != 0 || mode_ == Mode::Jog) {
        mode_ = Mode::Jog;
    }
}

void DemoMachine::SetEnabled(bool on, Time now) {
    RunTo(StepOf(now));
    if (!on) {
        mode_ = Mode::Off;
        state_.integral = 0.0;
    } else if (mode_ == Mode::Off) {
        // The command picks up where the axis coasted to, then the move resumes.
        mode_ = Mode::Dwell;
        dwellEnd_ = step_ + static_cast<std::int64_t>(kDwellAfterJog / kDt);
    }
}

void DemoMachine::RunTo(std::int64_t step) const {
    if (step - step_ > kLongGapSteps && mode_ == Mode::Move) {
        // Whole cycles bring the machine back to the same state: skip them.
        const auto period = static_cast<std::int64_t>(std::llround(profile_.PeriodSeconds() / kDt));
        const std::int64_t skip = (step - step_ - kLongGapSteps / 2) / period * period;
        step_ += skip;
        cycleStart_ += skip;
        historyFirst_ = historyEnd_ = step_ / kStepsPerMs;
        Record();
    }
    while (step_ < step) {
        Advance();
    }
}

void DemoMachine::Advance() const {
    Reference();
    Loop();
    ++step_;
    if (step_ % kStepsPerMs == 0) {
        Record();
    }
}

void DemoMachine::Reference() const {
    State& s = state_;
    switch (mode_) {
        case Mode::Move: {
            const ProfilePoint p = profile_.At(static_cast<double>(step_ - cycleStart_) * kDt);
            s.positionCommand = cycleBase_ + p.position;
            s.commandSpeed = p.speed;
            return;
        }
        case Mode::Jog: {
            const double gap = jogTarget_ - s.commandSpeed;
            const bool faster = std::fabs(jogTarget_) > std::fabs(s.commandSpeed) &&
                                jogTarget_ * s.commandSpeed >= 0.0;
            const double rate = faster ? jogAccel_ : jogDecel_;
            const double change = rate > 0.0 ? rate * kDt : std::fabs(gap);
            s.commandSpeed += std::fabs(gap) <= change ? gap : (gap > 0 ? change : -change);
            s.positionCommand += s.commandSpeed * kDt / 60.0 * kCountsPerRev;
            if (jogTarget_ == 0.0 && s.commandSpeed == 0.0) {
                mode_ = Mode::Dwell;
                dwellEnd_ = step_ + static_cast<std::int64_t>(kDwellAfterJog / kDt);
            }
            return;
        }
        case Mode::Dwell:
            s.commandSpeed = 0.0;
            if (step_ >= dwellEnd_) {
                mode_ = Mode::Move;
                cycleStart_ = step_;
                cycleBase_ = s.positionCommand;
            }
            return;
        case Mode::Off:
            s.commandSpeed = 0.0;
            s.positionCommand = s.position;
            return;
    }
}

void DemoMachine::Loop() const {
    State& s = state_;
    const LoopTuning& t = tuning_;
    // Stiffness scales the position loop against the speed loop: a stiffer
    // axis follows closer and is less damped. The clamps keep the fixed-step
    // integration stable for any parameter value.
    const double stiff = std::pow(1.15, Clamp(t.stiffness, 0, 31) - 12);
    const double kp = Clamp(t.positionGain * stiff, 0.5, 600.0);
    const double wv = Clamp(2.0 * kPi * t.speedGainHz, 5.0, 1000.0);
    const double ti = std::max(t.integralMs / 1000.0, 0.002);
    const double assumedInertia = kMotorInertia * (1.0 + Clamp(t.inertiaRatio, 0.0, 100.0));
    const double ff = Clamp(t.feedforward, 0.0, 1.0);

    if (mode_ == Mode::Off) {
        s.speedCommand = 0.0;
        s.torqueCommand = 0.0;
        s.integral = 0.0;
    } else {
        const double error = s.positionCommand - s.position;
        s.speedCommand =
            Clamp(kp * error * 60.0 / kCountsPerRev + ff * s.commandSpeed, -6000.0, 6000.0);
        const double speedError = s.speedCommand - s.detectedSpeed;
        const double wanted = assumedInertia * wv * (speedError + s.integral / ti);
        s.torqueCommand = Clamp(wanted, -kTorqueLimit, kTorqueLimit);
        // No integration into a saturated output (anti-windup).
        if (wanted == s.torqueCommand || wanted * speedError < 0.0) {
            s.integral += speedError * kDt;
        }
    }
    s.torque += (s.torqueCommand - s.torque) * (kDt / kCurrentLoopSeconds);
    const double friction = 1.5 * std::tanh(s.speed / 3.0) + 0.002 * s.speed;
    s.speed += (s.torque - friction) / kMachineInertia * kDt;
    s.detectedSpeed += (s.speed - s.detectedSpeed) * (kDt / kSpeedFilterSeconds);
    s.position += s.speed * kDt / 60.0 * kCountsPerRev;
    if (mode_ == Mode::Off) {
        s.positionCommand = s.position;  // no following error builds up while coasting
    }

    // The bus sags a little while motoring and rises when the axis brakes.
    const double power = s.torque * s.speed / 1000.0;
    const double busTarget = 311.0 - 0.02 * std::max(power, 0.0) + 0.12 * std::max(-power, 0.0);
    s.voltage += (busTarget - s.voltage) * (kDt / 0.03);
    const double amps = s.torque / 100.0 * kRatedCurrent;
    s.temperature += (32.0 + 6.0 * amps * amps - s.temperature) * (kDt / 240.0);
}

void DemoMachine::Record() const {
    const std::int64_t ms = step_ / kStepsPerMs;
    history_[static_cast<std::size_t>(ms % static_cast<std::int64_t>(kHistoryMs))] = state_;
    historyEnd_ = ms + 1;
    if (historyEnd_ - historyFirst_ > static_cast<std::int64_t>(kHistoryMs)) {
        historyFirst_ = historyEnd_ - static_cast<std::int64_t>(kHistoryMs);
    }
}

double DemoMachine::Noise(std::int64_t millisecond, int channel) const {
    const std::uint64_t h = Mix(Mix(seed_) ^ Mix(static_cast<std::uint64_t>(millisecond) * 16U +
                                                 static_cast<std::uint64_t>(channel)));
    return static_cast<double>(h >> 11) / static_cast<double>(1ULL << 53) * 2.0 - 1.0;
}

MachineValues DemoMachine::At(Time t) const {
    const std::int64_t step = StepOf(t);
    RunTo(step);
    const std::int64_t ms = std::clamp(step / kStepsPerMs, historyFirst_, historyEnd_ - 1);
    const State& s = history_[static_cast<std::size_t>(ms % static_cast<std::int64_t>(kHistoryMs))];
    MachineValues v;
    v.positionCommand = s.positionCommand;
    v.position = s.position + 0.6 * Noise(ms, 0);
    v.positionError = s.positionCommand - v.position;
    v.speedCommand = s.speedCommand;
    v.speed = s.detectedSpeed + 1.5 * Noise(ms, 1);
    v.torqueCommand = s.torqueCommand;
    v.torque = s.torque + 0.8 * Noise(ms, 2);
    v.current = v.torque / 100.0 * kRatedCurrent + 0.01 * Noise(ms, 3);
    const double seconds = static_cast<double>(ms) / 1000.0;
    v.voltage = s.voltage + 0.6 * std::sin(2.0 * kPi * 100.0 * seconds) + 0.2 * Noise(ms, 4);
    v.temperature = s.temperature + 0.05 * Noise(ms, 5);
    return v;
}

}  // namespace sim
