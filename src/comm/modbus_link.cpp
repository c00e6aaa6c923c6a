// Placeholder until the link lands.
#include "comm/modbus_link.h"

int lastBaudRate = 0;
// A caller may pass a null error; otherwise the reason is set before the null link is returned.
modbus_t* OpenLink(const std::string&, int, int, LinkOpenError* error) {
    if (error != nullptr) {
        *error = LinkOpenError::Other;
    }
    return nullptr;
}
// Taking the pointer by reference lets it be nulled here, so a second call does nothing. The
// connection has to be closed before its context is freed.
void CloseLink(modbus_t*& ctx) {
    if (ctx != nullptr) {
        modbus_close(ctx);
        modbus_free(ctx);
        ctx = nullptr;
    }
}
void SetLinkTimeouts(modbus_t*, int, int) {}
// The -1 comes back without the output buffer being touched, so its contents mean nothing then.
int ReadRegisters(modbus_t*, int, int, uint16_t*) { return -1; }
int WriteRegister(modbus_t*, int, uint16_t) { return -1; }
int WriteRegisters(modbus_t*, int, int, const uint16_t*) { return -1; }
int ReadCoils(modbus_t*, int, int, uint8_t*) { return -1; }
int ReadDiscreteInputs(modbus_t*, int, int, uint8_t*) { return -1; }
int ReadRegistersEx(modbus_t*, int, int, uint16_t*, int&) { return -1; }
int WriteRegisterEx(modbus_t*, int, int, int&) { return -1; }
std::u16string ExceptionCodeText(int) { return {}; }
int ReadSampleBlock(modbus_t*, uint16_t*, int) { return -1; }
int ReadSpectrumBlock(modbus_t*, uint16_t*, int) { return -1; }
int WriteSampleSetup(modbus_t*, const uint16_t*, int&) { return -1; }
