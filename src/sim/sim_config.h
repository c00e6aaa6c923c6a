#pragma once
// What the simulated drive takes from Define.cfg: parameter limits and access,
// where its state values live, the JOG parameters and the cam block.

#include <array>
#include <string>
#include <vector>

class CReadCfgFile;

namespace sim {

inline constexpr int kParameterCount = 500;  // holding registers 0..499

struct ParameterRule {
    bool defined = false;  // a row of a parameter table describes this address
    bool readOnly = false;
    int minimum = 0;
    int maximum = 0;
    bool hasFactory = false;  // the table names a factory value
    int factory = 0;
};

// What the motor model puts into a state value.
enum class StateQuantity {
    Held,  // keeps whatever was set
    Speed,
    SpeedCommand,
    Position,
    PositionCommand,
    PositionError,
    Current,
    Torque,
    TorqueCommand,
    Voltage,
    Temperature,
    SingleTurn,  // position within one revolution
    Turns,       // whole revolutions
    InputBits,   // discrete inputs 0..15 as a bit field
    OutputBits,  // coils 0..15 as a bit field
};

struct StateValue {
    int address = 0;
    bool wide = false;  // 32-bit, low word at address, high word at address + 1
    bool isSigned = false;
    double scale = 1.0;  // shown value = raw × scale
    StateQuantity quantity = StateQuantity::Held;
};

// Parameter addresses of the loop settings the demo machine obeys; -1 when the
// configuration has no such row.
struct TuningAddresses {
    int stiffness = -1;         // level, higher is stiffer
    int inertiaRatio = -1;      // load / motor inertia in %
    int positionGain = -1;      // 0.1/s
    int speedGain = -1;         // 0.1 Hz
    int integralTime = -1;      // 0.01 ms
    int speedFeedforward = -1;  // 0.1 %
};

struct SimConfig {
    std::array<ParameterRule, kParameterCount> parameters{};
    std::vector<StateValue> states;
    int jogSpeedAddress = -1;  // parameter addresses of the JOG rows, -1 when missing
    int jogAccelAddress = -1;
    int jogDecelAddress = -1;
    int camStart = -1;  // first register of the cam block, -1 when missing
    int camLength = 0;
    TuningAddresses tuning;
};

// Which quantity a state value shows, judged from its configured name.
StateQuantity QuantityFromName(const std::u16string& name);

// Which loop setting a parameter row holds, judged from its name; the first row
// of each kind wins (a drive's first gain set is the one in force).
void NoteTuningParameter(const std::u16string& name, int address, TuningAddresses& tuning);

SimConfig SimConfigFrom(const CReadCfgFile& cfg);

}  // namespace sim
