// Placeholder until the reader lands.
#include "config/read_cfg_file.h"

void CReadCfgFile::ReadConfigFile(const std::filesystem::path&) {}
std::u16string CReadCfgFile::GetShowScreenText(int) const { return {}; }
std::u16string CReadCfgFile::GetParameterRemark(int) const { return {}; }
std::u16string CReadCfgFile::GetFunctionDescription(int) const { return {}; }
std::u16string CReadCfgFile::GetParameterField(int, int, int) const { return {}; }
std::u16string CReadCfgFile::GetServoStateField(int, int) const { return {}; }
std::u16string CReadCfgFile::GetAlarmField(int, int) const { return {}; }
std::u16string CReadCfgFile::GetWaveformField(int, int) const { return {}; }
std::u16string CReadCfgFile::GetIOInputCheckField(int, int) const { return {}; }
std::u16string CReadCfgFile::GetIOOutputCheckField(int, int) const { return {}; }
std::u16string CReadCfgFile::GetInAllocation(int) const { return {}; }
std::u16string CReadCfgFile::GetOutAllocation(int) const { return {}; }
std::u16string CReadCfgFile::GetInValue(int) const { return {}; }
std::u16string CReadCfgFile::GetOutValue(int) const { return {}; }
std::u16string CReadCfgFile::GetJogField(int, int) const { return {}; }
std::u16string CReadCfgFile::GetEcamField(int) const { return {}; }
int CfgToInt(const std::u16string&) { return 0; }
double CfgToDouble(const std::u16string&) { return 0.0; }
