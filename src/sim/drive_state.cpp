/*
 * Holds the register contents of one simulated drive and computes the words a reader sees at a
 * given instant. CheckRead and CheckWrite only judge a request; Read, Write and Force act without
 * checking, so the checks have to come first where they matter. State words are built on demand
 * from the motor model or, once RunDemoMachine has been called, from the demo machine, unless a
 * forced word overrides them. Parameter writes are passed on to the demo machine as loop tuning,
 * and sampling reads registers through the same Read.
 */
#include "sim/drive_state.h"

#include <cmath>

#include "base/param_word.h"
#include "sim/register_map.h"

namespace sim {

namespace {

// The range is half-open: `end` itself is outside, so neighbouring register blocks can share a
// boundary.
bool InRange(int address, int first, int end) {
    return address >= first && address < end;
}

}  // namespace

DriveState::DriveState(SimConfig config, std::filesystem::path storePath,
                       std::size_t sampleBufferWords, Time now)
    : config_(std::move(config)),
      storePath_(std::move(storePath)),
      motor_(now),
      sampler_(now, sampleBufferWords),
      origin_(now) {
    // Reads config_, not the constructor argument, which has been moved from. The factory copy is
    // kept so that a restore can bring it back later.
    factory_ = FactoryValues(config_);
    params_ = factory_;
}

// An empty path means the drive has no store and keeps its factory values. The tuning is not
// applied here, so load before RunDemoMachine, which hands the loaded values to the machine.
void DriveState::LoadStored() {
    if (!storePath_.empty()) {
        LoadParameters(storePath_, params_);
    }
}

void DriveState::RunDemoMachine(std::uint32_t seed, Time now) {
    demo_ = std::make_unique<DemoMachine>(now, seed);
    ApplyTuning(now);
    // An alarm may already be set when the machine is created; it then has to start with its power
    // stage off.
    demo_->SetEnabled(alarm_ == 0, now);
}

// Any nonzero code lets the demo axis coast. Going back to 0 enables it again, and it dwells for a
// moment before its move resumes.
void DriveState::SetAlarmCode(std::uint16_t code, Time now) {
    alarm_ = code;
    if (demo_) {
        demo_->SetEnabled(code == 0, now);
    }
}

// The address indexes both tables unchecked, so it must be a parameter address. The rule's limits
// go along with the raw word just as in CheckWrite, so both read a word the same way.
int DriveState::ParamValue(int address) const {
    const ParameterRule& rule = config_.parameters[static_cast<std::size_t>(address)];
    return ParameterWordValue(params_[static_cast<std::size_t>(address)], rule.minimum,
                              rule.maximum);
}

void DriveState::ApplyTuning(Time now) {
    if (!demo_) {
        return;
    }
    const TuningAddresses& a = config_.tuning;
    // A negative address means this configuration has no such parameter, and the LoopTuning
    // default stands in. Fallbacks are scaled up to register units because the result is divided
    // again: 27.0 Hz becomes 270 and then 27.0.
    auto param = [this](int address, double fallback) {
        return address >= 0 ? static_cast<double>(ParamValue(address)) : fallback;
    };
    LoopTuning t;
    t.stiffness = static_cast<int>(param(a.stiffness, t.stiffness));
    // The register holds percent, the machine wants a ratio: 700 becomes 7.0.
    t.inertiaRatio = param(a.inertiaRatio, t.inertiaRatio * 100.0) / 100.0;
    t.positionGain = param(a.positionGain, t.positionGain * 10.0) / 10.0;
    t.speedGainHz = param(a.speedGain, t.speedGainHz * 10.0) / 10.0;
    t.integralMs = param(a.integralTime, t.integralMs * 100.0) / 100.0;
    t.feedforward = param(a.speedFeedforward, t.feedforward * 1000.0) / 1000.0;
    demo_->SetTuning(t, now);
}

double DriveState::DemoQuantity(StateQuantity quantity, Time at) const {
    const MachineValues v = demo_->At(at);
    switch (quantity) {
        case StateQuantity::Speed:
            return v.speed;
        case StateQuantity::SpeedCommand:
            return v.speedCommand;
        case StateQuantity::Position:
            return v.position;
        case StateQuantity::PositionCommand:
            return v.positionCommand;
        case StateQuantity::PositionError:
            return v.positionError;
        case StateQuantity::Current:
            return v.current;
        case StateQuantity::Torque:
            return v.torque;
        case StateQuantity::TorqueCommand:
            return v.torqueCommand;
        case StateQuantity::Voltage:
            return v.voltage;
        case StateQuantity::Temperature:
            return v.temperature;
        // Quantity handles turns, IO bits and held values itself and asks here for the plain
        // position when it needs turns.
        default:
            return 0.0;
    }
}

// Raw words have no rule to satisfy: CheckWrite accepts any 16-bit value for them. A negative
// camStart means there is no cam table.
bool DriveState::IsRawParameter(int address) const {
    if (InRange(address, reg::kNotchFirst, reg::kNotchEnd) ||
        InRange(address, reg::kShapingFirst, reg::kShapingEnd)) {
        return true;
    }
    return config_.camStart >= 0 &&
           InRange(address, config_.camStart, config_.camStart + config_.camLength);
}

// 0 lets the read go ahead; any other result is the refusal code.
int DriveState::CheckRead(int address) const {
    if (InRange(address, reg::kParamFirst, reg::kParamEnd) ||
        InRange(address, reg::kStateFirst, reg::kStateEnd) ||
        InRange(address, reg::kSampleSetup, reg::kSampleSetupEnd) ||
        address == reg::kSampleCounter || address == reg::kJogRun) {
        return 0;
    }
    return 2;
}

// Returns 0 to accept or a refusal code, and changes nothing. `setup` comes from the caller
// instead of setup_, so the caller decides which sampling setup a start is judged against.
int DriveState::CheckWrite(int address, std::uint16_t value, const std::uint16_t setup[8]) const {
    if (InRange(address, reg::kParamFirst, reg::kParamEnd)) {
        if (IsRawParameter(address)) {
            return 0;
        }
        const ParameterRule& rule = config_.parameters[static_cast<std::size_t>(address)];
        if (!rule.defined) {
            return 4;
        }
        if (rule.readOnly) {
            return 6;
        }
        // The limits apply to the interpreted value, not to the raw word, as a rule may have a
        // negative minimum.
        const int v = ParameterWordValue(value, rule.minimum, rule.maximum);
        return v < rule.minimum || v > rule.maximum ? 9 : 0;
    }
    if (InRange(address, reg::kStateFirst, reg::kStateEnd) || address == reg::kSampleCounter) {
        return 6;
    }
    if (address == reg::kSampleSetup) {
        if (value > 1) {
            return 9;
        }
        // Only a start needs a valid setup[1]; writing 0 to stop is accepted whatever it holds.
        return value == 1 && (setup[1] < 1 || setup[1] > 1000) ? 9 : 0;
    }
    if (address == reg::kSampleSetup + 1) {
        return value < 1 || value > 1000 ? 9 : 0;
    }
    if (InRange(address, reg::kSampleSetup + 2, reg::kSampleSetupEnd)) {
        return 0;
    }
    if (address == reg::kJogRun) {
        // These are the three values ApplyJog tells apart: stop, forward and reverse (0xFFFF,
        // which is -1 as a signed word).
        return value == 0 || value == 1 || value == 0xFFFF ? 0 : 9;
    }
    if (address == reg::kRestoreFactory || address == reg::kStorePermanently) {
        return value == 1 ? 0 : 9;
    }
    return 4;
}

double DriveState::Quantity(StateQuantity quantity, Time at) const {
    const bool position = quantity == StateQuantity::SingleTurn || quantity == StateQuantity::Turns;
    if (demo_ && quantity != StateQuantity::InputBits && quantity != StateQuantity::OutputBits &&
        quantity != StateQuantity::Held) {
        if (!position) {
            return DemoQuantity(quantity, at);
        }
        // Turns round down and the single-turn part is kept non-negative, so the two add up to the
        // position. With 10000 counts per revolution, -2500 counts read as turn -1 and 7500 within
        // the turn.
        const double counts = DemoQuantity(StateQuantity::Position, at);
        if (quantity == StateQuantity::Turns) {
            return std::floor(counts / MotorModel::kCountsPerRev);
        }
        const double turn = std::fmod(counts, MotorModel::kCountsPerRev);
        return turn < 0.0 ? turn + MotorModel::kCountsPerRev : turn;
    }
    switch (quantity) {
        case StateQuantity::Speed:
            return motor_.Speed(at);
        case StateQuantity::SpeedCommand:
            return motor_.SpeedCommand(at);
        case StateQuantity::Position:
        // The motor model gives no separate command here, so the position command reads as the
        // position, and likewise for torque below.
        case StateQuantity::PositionCommand:
            return motor_.Position(at);
        case StateQuantity::PositionError:
            return motor_.PositionError(at);
        case StateQuantity::Current:
            return motor_.Current(at);
        case StateQuantity::Torque:
        case StateQuantity::TorqueCommand:
            return motor_.Torque(at);
        case StateQuantity::Voltage:
            return motor_.Voltage(at);
        case StateQuantity::Temperature:
            return motor_.Temperature(at);
        case StateQuantity::SingleTurn: {
            const double counts = std::fmod(motor_.Position(at), MotorModel::kCountsPerRev);
            return counts < 0.0 ? counts + MotorModel::kCountsPerRev : counts;
        }
        case StateQuantity::Turns:
            return std::floor(motor_.Position(at) / MotorModel::kCountsPerRev);
        case StateQuantity::InputBits:
        case StateQuantity::OutputBits: {
            int bits = 0;
            for (int i = 0; i < 16; ++i) {
                const bool on =
                    quantity == StateQuantity::InputBits ? DiscreteInput(i, at) : Coil(i, at);
                bits |= on ? 1 << i : 0;
            }
            return bits;
        }
        // A held value reads 0 until Force stores a word for its address, which StateWord returns
        // before it gets here.
        case StateQuantity::Held:
            break;
    }
    return 0.0;
}

// A forced word wins over everything, then comes the alarm code, then the configured table. An
// address in none of them reads 0.
std::uint16_t DriveState::StateWord(int address, Time at) const {
    if (const auto it = forcedState_.find(address); it != forcedState_.end()) {
        return it->second;
    }
    if (address == reg::kAlarmCode) {
        return alarm_;
    }
    for (const StateValue& value : config_.states) {
        const bool low = address == value.address;
        // A wide value takes two registers, low word first.
        const bool high = value.wide && address == value.address + 1;
        if (!low && !high) {
            continue;
        }
        double physical = Quantity(value.quantity, at);
        if (!value.isSigned && value.quantity != StateQuantity::InputBits &&
            value.quantity != StateQuantity::OutputBits) {
            physical = std::fabs(physical);  // an unsigned value shows a magnitude (an RMS current)
        }
        const long long raw = std::llround(physical / value.scale);
        // Going through 64 bits to an unsigned 32-bit word keeps the two's complement pattern. A
        // raw -70000 becomes 0xFFFEEE90, so the low register reads 0xEE90 and the high one 0xFFFE.
        // A value that is not wide keeps only its low 16 bits.
        const auto word32 = static_cast<std::uint32_t>(static_cast<std::int64_t>(raw));
        return static_cast<std::uint16_t>(high ? word32 >> 16 : word32 & 0xFFFF);
    }
    return 0;
}

// Only state words and the sample counter depend on `at`; parameters, setup and the JOG command
// read as they are now. Unknown addresses give 0, as refusing them is CheckRead's task.
std::uint16_t DriveState::Read(int address, Time at) const {
    if (InRange(address, reg::kParamFirst, reg::kParamEnd)) {
        return params_[static_cast<std::size_t>(address)];
    }
    if (InRange(address, reg::kStateFirst, reg::kStateEnd)) {
        return StateWord(address, at);
    }
    if (InRange(address, reg::kSampleSetup, reg::kSampleSetupEnd)) {
        return setup_[address - reg::kSampleSetup];
    }
    if (address == reg::kSampleCounter) {
        return sampler_.Counter(at);
    }
    if (address == reg::kJogRun) {
        return jogCommand_;
    }
    return 0;
}

void DriveState::ApplyJog(Time now) {
    // Force does not check the value, so anything other than 1 and 0xFFFF counts as a stop.
    const int direction = jogCommand_ == 1 ? 1 : (jogCommand_ == 0xFFFF ? -1 : 0);
    auto param = [this](int address, int fallback) {
        return address >= 0 ? ParamValue(address) : fallback;
    };
    // Speed and ramps are picked up when the JOG register is written; changing these parameters
    // during a JOG takes effect at the next such write.
    const int speed = param(config_.jogSpeedAddress, 100);
    const int accel = param(config_.jogAccelAddress, 200);
    const int decel = param(config_.jogDecelAddress, 200);
    motor_.Jog(direction, speed, accel, decel, now);
    if (demo_) {
        demo_->Jog(direction, speed, accel, decel, now);
    }
}

// Returns how long the drive is busy with the write; nothing here waits for it.
std::chrono::milliseconds DriveState::Write(int address, std::uint16_t value, Time now) {
    using std::chrono::milliseconds;
    // Restoring and storing touch the drive's EEPROM: a realistic pause.
    constexpr milliseconds kEepromTime{400};
    if (address == reg::kRestoreFactory) {
        // Only the parameters in memory go back; the stored file stays as it is until a store
        // command.
        params_ = factory_;
        ApplyTuning(now);
        return kEepromTime;
    }
    if (address == reg::kStorePermanently) {
        // Cleared first, so a store that works wipes out an earlier failure. Without a path
        // nothing is saved and it still counts as success; a failed save takes the same time.
        storeFailed_ = false;
        if (!storePath_.empty() && !SaveParameters(storePath_, params_, &storeError_)) {
            storeFailed_ = true;
        }
        return kEepromTime;
    }
    Force(address, value, now);
    return milliseconds{0};
}

// Sets a register without any check and ignores addresses it does not know.
void DriveState::Force(int address, std::uint16_t value, Time now) {
    if (InRange(address, reg::kParamFirst, reg::kParamEnd)) {
        params_[static_cast<std::size_t>(address)] = value;
        ApplyTuning(now);
    } else if (InRange(address, reg::kStateFirst, reg::kStateEnd)) {
        if (address == reg::kAlarmCode) {
            // The alarm goes through SetAlarmCode instead of forcedState_, so the demo machine
            // stops or restarts with it.
            SetAlarmCode(value, now);
        } else {
            forcedState_[address] = value;
        }
    } else if (address == reg::kSampleSetup) {
        // Samples due up to now are taken before the setup changes, so they still belong to the
        // old run.
        AdvanceSampling(now);
        setup_[0] = value;
        if (value == 1) {
            sampler_.Start(setup_, now);
        } else {
            sampler_.Stop(now);
        }
    } else if (InRange(address, reg::kSampleSetup + 1, reg::kSampleSetupEnd)) {
        setup_[address - reg::kSampleSetup] = value;
    } else if (address == reg::kSampleCounter) {
        sampler_.SetCounter(value, now);
    } else if (address == reg::kJogRun) {
        // Catching up has to come before the change: Read returns jogCommand_ whatever instant is
        // asked for, so samples still due would show the new command.
        AdvanceSampling(now);
        jogCommand_ = value;
        ApplyJog(now);
    }
}

void DriveState::AdvanceSampling(Time now) {
    // The sampler passes the instant of each sample, so state values are those of that moment and
    // not of the time of the call.
    sampler_.Advance(now, [this](int address, Time at) { return Read(address, at); });
}

bool DriveState::DiscreteInput(int index, Time at) const {
    if (const auto it = inputs_.find(index); it != inputs_.end()) {
        return it->second;
    }
    if (index >= 16) {
        return false;
    }
    // A slowly walking pattern, so a status page visibly changes.
    const auto phase =
        std::chrono::duration_cast<std::chrono::milliseconds>(at - origin_).count() / 500;
    // Each input is on for two steps of 500 ms out of five, and the pattern moves down by one
    // index per step. At phase 0 inputs 0, 1, 5 and 6 are on, among others.
    return ((phase + index) % 5) < 2;
}

bool DriveState::Coil(int index, Time at) const {
    if (const auto it = coils_.find(index); it != coils_.end()) {
        return it->second;
    }
    if (index >= 16) {
        return false;
    }
    const auto phase =
        std::chrono::duration_cast<std::chrono::milliseconds>(at - origin_).count() / 700;
    // Each group of four coils shows a binary counter: coil 0 changes every 700 ms, coil 1 every
    // 1400 ms, and coil 4 repeats coil 0.
    return ((phase >> (index % 4)) & 1) != 0;
}

NotchSetting DriveState::Notch(int which) const {
    // Each notch takes three consecutive parameters: on, frequency and depth. Any `which` other
    // than 0 selects the second set.
    const std::size_t base = which == 0 ? 155 : 158;
    NotchSetting notch;
    notch.on = params_[base] != 0;
    notch.frequencyHz = params_[base + 1];
    notch.depthPercent = params_[base + 2];
    return notch;
}

}  // namespace sim
