/*
 * Maps the exception codes 1 to 11 to the Chinese text shown for them, through a plain switch that
 * keeps no state.
 */
#include "link/modbus_link.h"

std::u16string ExceptionCodeText(int code) {
    switch (code) {
        case 1:
            return u"命令代码错误，SCI接收到的功能码不是03 06";
        case 2:
            return u"通讯传输错误，SCI接收寄存器地址错误";
        case 3:
            return u"CRC校验错误";
        case 4:
            return u"无效地址";
        case 5:
            return u"无效数据";
        case 6:
            return u"更改只读属性或运行中不能更改";
        case 7:
            return u"系统锁定";
        case 8:
            return u"EEPROM正在存储中，存储错误";
        case 9:
            return u"参数值超限";
        case 10:
            return u"保留参数无法更改";
        case 11:
            return u"读取参数字节数错误";
        // Any other code, 0 included, yields an empty string, so a caller can test for empty to
        // detect a code without text.
        default:
            return {};
    }
}
