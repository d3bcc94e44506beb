// The system errors the Linux backend reports, where they come from (errno
// values and SG_IO completion fields): the Win32 error code that names each,
// with the errno kept in it (transport/SystemError.h) for Linux's own words.
#pragma once

#include <cstdint>

#include "transport/SystemError.h"

namespace brisquel::linuxpt {

// The system error of a device request that failed with this errno.
std::uint32_t SystemErrorFromErrno(int error);

// SG_IO came back from the kernel: 0 when the command reached the device and
// completed (with whatever SCSI status), else the system error that names why
// it did not (time-out, device gone, transport failure), with the errno the
// block layer gives such an ending.
std::uint32_t SystemErrorFromSgIo(std::uint16_t hostStatus, std::uint16_t driverStatus);

}  // namespace brisquel::linuxpt
