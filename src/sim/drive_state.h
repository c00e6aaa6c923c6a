#pragma once
// Everything the simulated drive holds: parameters, state values driven by the
// motor model, the sampling block, IO bits and the JOG command. Not thread-safe;
// the owner serialises access. Times are steady-clock instants, so values asked
// for a past sample instant come out as they were then.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "sim/demo_machine.h"
#include "sim/motor_model.h"
#include "sim/param_store.h"
#include "sim/sampler.h"
#include "sim/sim_config.h"
#include "sim/spectrum_model.h"

namespace sim {

class DriveState {
public:
    using Time = std::chrono::steady_clock::time_point;

    DriveState(SimConfig config, std::filesystem::path storePath, std::size_t sampleBufferWords,
               Time now);

    // Loads the stored parameters, if any (a restarted drive keeps them).
    void LoadStored();
    // From now on the axis runs the demo machine's repeating move instead of
    // standing still between JOG commands.
    void RunDemoMachine(std::uint32_t seed, Time now);

    // 0 when the register may be read; else the exception code.
    int CheckRead(int address) const;
    // 0 when `value` may be written now; else the exception code. `setup` is the
    // sampling block as it will be after the write (for the start check).
    int CheckWrite(int address, std::uint16_t value, const std::uint16_t setup[8]) const;

    std::uint16_t Read(int address, Time at) const;
    // Applies a checked write. Returns the time the drive needs for it.
    std::chrono::milliseconds Write(int address, std::uint16_t value, Time now);
    // Sets a register without the drive's checks (tests, demo, control channel).
    void Force(int address, std::uint16_t value, Time now);

    const std::uint16_t* SampleSetup() const { return setup_; }
    Sampler& sampler() { return sampler_; }
    void AdvanceSampling(Time now);

    bool DiscreteInput(int index, Time at) const;
    bool Coil(int index, Time at) const;
    void SetDiscreteInput(int index, bool on) { inputs_[index] = on; }
    void SetCoil(int index, bool on) { coils_[index] = on; }
    // A non-zero alarm switches the demo machine's power stage off.
    void SetAlarmCode(std::uint16_t code, Time now);

    NotchSetting Notch(int which) const;  // 0 or 1
    bool storeFailed() const { return storeFailed_; }
    const std::string& storeError() const { return storeError_; }

private:
    std::uint16_t StateWord(int address, Time at) const;
    double Quantity(StateQuantity quantity, Time at) const;
    void ApplyJog(Time now);
    // A parameter as its number: unsigned on rows whose limits need it.
    int ParamValue(int address) const;
    void ApplyTuning(Time now);
    double DemoQuantity(StateQuantity quantity, Time at) const;
    bool IsRawParameter(int address) const;

    SimConfig config_;
    std::filesystem::path storePath_;
    ParameterWords factory_{};
    ParameterWords params_{};
    std::uint16_t setup_[8] = {};
    std::uint16_t jogCommand_ = 0;
    std::uint16_t alarm_ = 0;
    std::map<int, std::uint16_t> forcedState_;
    std::map<int, bool> inputs_;
    std::map<int, bool> coils_;
    MotorModel motor_;
    std::unique_ptr<DemoMachine> demo_;  // null: the axis only moves by JOG
    Sampler sampler_;
    Time origin_;
    bool storeFailed_ = false;
    std::string storeError_;
};

}  // namespace sim
