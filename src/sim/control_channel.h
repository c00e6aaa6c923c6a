#pragma once
// Text commands that steer a running simulated drive from another process (the
// stdin of `kelvaractl simulate`), one per line:
//
//   drop N                 drop the next N replies
//   crc N                  corrupt the CRC of the next N replies
//   truncate N K           cut the next N replies to K bytes
//   station N S            the next N replies come from station S
//   echo N                 the next N replies to a write echo another value
//   exception reg R X      exception X for any request touching register R (X 0 clears)
//   exception fn F X       exception X for function code F (X 0 clears)
//   delay N MS             delay the next N replies by MS milliseconds
//   garbage B1 B2 ...      put bytes (hexadecimal) on the line now
//   close                  an unplugged adapter
//   clear                  all faults off
//   alarm CODE             the alarm code at 2058
//   set ADDR VALUE         set a register (no checks)
//   get ADDR               the register's value
//   input I 0|1, coil I 0|1   hold a discrete input or coil
//   overflows              samples lost to a full buffer
//   select S               later commands that touch registers, the alarm or IO
//                          act on the drive at station S (several on one line)
//
// Numbers are decimal unless written with 0x. The answer is "ok", a value, or
// "error: " and the reason.

#include <string>

namespace sim {

class SimDrive;

std::string RunControlCommand(SimDrive& drive, const std::string& line);

}  // namespace sim
