/*
 * Builds the simulated drive's tables from the program's configuration: parameter limits and
 * factory values, state values, jog addresses and the cam block. What a state value or a tuning
 * parameter stands for is inferred from keywords in its Chinese or English name, by
 * QuantityFromName and NoteTuningParameter. Both depend on the order of their tests, because one
 * name can hold several keywords.
 */
#include "sim/sim_config.h"

#include "config/read_cfg_file.h"

namespace sim {

namespace {

bool Contains(const std::u16string& text, const char16_t* part) {
    return text.find(part) != std::u16string::npos;
}

// Folds only A to Z; Chinese characters pass through unchanged, so one keyword search serves both
// languages.
std::u16string Lower(std::u16string text) {
    for (auto& c : text) {
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
    }
    return text;
}

// The fourth remark line of a parameter row (column 8) is its factory value when
// the configuration labels that line so.
bool FactoryColumnPresent(const CReadCfgFile& cfg) {
    const std::u16string label = Lower(cfg.GetShowScreenText(86));
    return Contains(label, u"出厂") || Contains(label, u"默认") || Contains(label, u"default") ||
           Contains(label, u"factory");
}

// Lets SimConfigFrom tell a factory value from an empty or purely textual cell, which must not
// turn into a number.
bool HasDigits(const std::u16string& text) {
    for (char16_t c : text) {
        if (c >= u'0' && c <= u'9') {
            return true;
        }
    }
    return false;
}

// The result is -1 for a missing row or an address outside the parameter range.
int JogAddress(const CReadCfgFile& cfg, std::size_t row) {
    if (row >= cfg.jogParameters.size()) {
        return -1;
    }
    const int address = CfgToInt(cfg.jogParameters[row].columns[0]);
    return address >= 0 && address < kParameterCount ? address : -1;
}

}  // namespace

// The first matching test wins, so their order matters. Load inertia is Held, not Torque, because
// inertia is tested before load, and a position error is caught before the general position test.
// An unrecognised name ends as Held.
StateQuantity QuantityFromName(const std::u16string& rawName) {
    const std::u16string name = Lower(rawName);
    const bool speed = Contains(name, u"速度") || Contains(name, u"转速") ||
                       Contains(name, u"speed") || Contains(name, u"rpm");
    // The short ref also catches reference, so torque reference becomes TorqueCommand.
    const bool command = Contains(name, u"指令") || Contains(name, u"给定") ||
                         Contains(name, u"command") || Contains(name, u"ref");
    if (Contains(name, u"单圈") || Contains(name, u"single")) {
        return StateQuantity::SingleTurn;
    }
    if (Contains(name, u"多圈") || Contains(name, u"turns")) {
        return StateQuantity::Turns;
    }
    if (Contains(name, u"di") && (Contains(name, u"状态") || Contains(name, u"state"))) {
        return StateQuantity::InputBits;
    }
    if (Contains(name, u"do") && (Contains(name, u"状态") || Contains(name, u"state"))) {
        return StateQuantity::OutputBits;
    }
    if (Contains(name, u"惯量") || Contains(name, u"inertia")) {
        return StateQuantity::Held;
    }
    if (speed) {
        return command ? StateQuantity::SpeedCommand : StateQuantity::Speed;
    }
    if (Contains(name, u"频率") || Contains(name, u"frequency")) {
        return StateQuantity::Held;  // a pulse frequency is no position
    }
    if (Contains(name, u"偏差") || Contains(name, u"误差") || Contains(name, u"error")) {
        return StateQuantity::PositionError;
    }
    if (Contains(name, u"位置") || Contains(name, u"脉冲") || Contains(name, u"position")) {
        return command ? StateQuantity::PositionCommand : StateQuantity::Position;
    }
    if (Contains(name, u"电流") || Contains(name, u"current")) {
        return StateQuantity::Current;
    }
    if (Contains(name, u"转矩") || Contains(name, u"扭矩") || Contains(name, u"torque")) {
        return command ? StateQuantity::TorqueCommand : StateQuantity::Torque;
    }
    if (Contains(name, u"负载") || Contains(name, u"load")) {
        return StateQuantity::Torque;
    }
    if (Contains(name, u"电压") || Contains(name, u"voltage")) {
        return StateQuantity::Voltage;
    }
    if (Contains(name, u"温度") || Contains(name, u"temp")) {
        return StateQuantity::Temperature;
    }
    return StateQuantity::Held;
}

// Records where the tuning parameters sit, using the first row whose name fits. SimConfigFrom
// passes rows in ascending address order, so with several speed loop gains the lowest address is
// kept.
void NoteTuningParameter(const std::u16string& rawName, int address, TuningAddresses& tuning) {
    const std::u16string name = Lower(rawName);
    // A filter row may carry the name of the gain it belongs to, such as speed feedforward filter,
    // and would otherwise take that gain's slot.
    if (Contains(name, u"滤波") || Contains(name, u"filter")) {
        return;
    }
    auto note = [address](int& slot) {
        if (slot < 0) {
            slot = address;
        }
    };
    if (Contains(name, u"前馈") || Contains(name, u"feedforward")) {
        // A position feedforward matches the outer test and is dropped here, without reaching the
        // gain tests below.
        if (Contains(name, u"速度") || Contains(name, u"speed")) {
            note(tuning.speedFeedforward);
        }
    } else if (Contains(name, u"刚性") || Contains(name, u"stiffness") ||
               Contains(name, u"rigidity")) {
        note(tuning.stiffness);
    } else if (Contains(name, u"惯量比") || Contains(name, u"inertia ratio")) {
        note(tuning.inertiaRatio);
    } else if (Contains(name, u"位置环增益") || Contains(name, u"position loop gain")) {
        note(tuning.positionGain);
    } else if (Contains(name, u"速度环增益") || Contains(name, u"speed loop gain")) {
        note(tuning.speedGain);
    } else if (Contains(name, u"速度环积分") || Contains(name, u"integral time")) {
        note(tuning.integralTime);
    }
}

SimConfig SimConfigFrom(const CReadCfgFile& cfg) {
    SimConfig out;
    const bool factoryColumn = FactoryColumnPresent(cfg);
    for (int group = 0; group < 5; ++group) {
        const auto& table = cfg.parameterTables[static_cast<std::size_t>(group)];
        // Each group owns 100 addresses, so row 5 of group 2 is register 205; rows past 99 would
        // run into the next group.
        const int rows =
            static_cast<int>(table.size()) < 100 ? static_cast<int>(table.size()) : 100;
        for (int row = 0; row < rows; ++row) {
            const auto& columns = table[static_cast<std::size_t>(row)].columns;
            ParameterRule& rule = out.parameters[static_cast<std::size_t>(group * 100 + row)];
            rule.defined = true;
            rule.readOnly = columns[0] == u"R";
            rule.minimum = CfgToInt(columns[6]);
            rule.maximum = CfgToInt(columns[7]);
            // Both conditions matter: without the label, column 8 may hold an ordinary remark that
            // happens to contain a digit.
            if (factoryColumn && HasDigits(columns[8])) {
                rule.hasFactory = true;
                rule.factory = CfgToInt(columns[8]);
            }
            NoteTuningParameter(columns[4], group * 100 + row, out.tuning);
        }
    }
    for (const auto& row : cfg.servoStates) {
        StateValue value;
        value.address = CfgToInt(row.columns[1]);
        value.wide = row.columns[0] == u"INT32S" || row.columns[0] == u"UINT32S";
        value.isSigned = row.columns[0] == u"INT32S" || row.columns[0] == u"INT16S";
        const double scale = CfgToDouble(row.columns[3]);
        value.scale = scale != 0.0 ? scale : 1.0;
        value.quantity = QuantityFromName(row.columns[2]);
        out.states.push_back(value);
    }
    out.jogSpeedAddress = JogAddress(cfg, 0);
    out.jogAccelAddress = JogAddress(cfg, 1);
    out.jogDecelAddress = JogAddress(cfg, 2);
    if (!cfg.ecamAddresses.empty()) {
        const int start = CfgToInt(cfg.ecamAddresses[0].columns[0]);
        const int length = CfgToInt(cfg.ecamAddresses[0].columns[2]);
        // The block has to lie wholly inside the parameters; otherwise camStart and camLength keep
        // their defaults.
        if (start >= 0 && length > 0 && start + length <= kParameterCount) {
            out.camStart = start;
            out.camLength = length;
        }
    }
    return out;
}

}  // namespace sim
