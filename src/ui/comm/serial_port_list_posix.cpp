/*
 * Turns each port that Qt reports into a SerialPortFacts, in Qt's order: system location,
 * description, manufacturer and serial number as UTF-8 strings.
 */
#include "ui/comm/serial_port_list.h"

#include <QSerialPortInfo>

std::vector<SerialPortFacts> SystemSerialPorts() {
    std::vector<SerialPortFacts> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        ports.push_back({info.systemLocation().toStdString(), info.description().toStdString(),
                         info.manufacturer().toStdString(), info.serialNumber().toStdString()});
    }
    return ports;
}
