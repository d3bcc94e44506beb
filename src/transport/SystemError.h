// A system error as the device layers pass it on: one 32-bit code. Its low
// half is the Win32 error code by which the layers above judge a failure
// (access denied, time-out, not supported). On Linux the errno the failure
// came from travels in it too, so that it is said in Linux's words: bit 28,
// which every Win32 error code keeps clear (reserved), marks it, and bits
// 16-27 hold it.
#pragma once

#include <cstdint>
#include <string>

namespace brisquel {

class DeviceIo;

inline constexpr std::uint32_t kErrnoMark = 0x10000000u;

constexpr std::uint32_t WithErrno(std::uint32_t win32Code, int error) {
  return error <= 0 ? win32Code
                    : kErrnoMark | (static_cast<std::uint32_t>(error) & 0xFFFu) << 16 |
                          (win32Code & 0xFFFFu);
}

// The Win32 code that names the failure, with or without an errno in it.
constexpr std::uint32_t Win32Code(std::uint32_t systemError) {
  return systemError & kErrnoMark ? systemError & 0xFFFFu : systemError;
}

// The errno behind the failure; 0 when it came with none.
constexpr int ErrnoOf(std::uint32_t systemError) {
  return systemError & kErrnoMark ? static_cast<int>(systemError >> 16 & 0xFFFu) : 0;
}

// The text for a code: the C library's for one with an errno (strerror),
// else Windows' English one (Win32MessageText, with its "\r\n").
std::string SystemErrorText(std::uint32_t systemError);

// The errno's own name (`EPERM`) for a code with one; "" otherwise, and where
// the C library names none.
std::string SystemErrorName(std::uint32_t systemError);

// A failure as the command line says it: the device I/O's text for it,
// trimmed, and the errno's name where it carries one: `Operation not permitted
// (EPERM)` on Linux, `Access is denied` on Windows and the bench.
std::string NamedSystemMessage(DeviceIo& io, std::uint32_t systemError);

}  // namespace brisquel
