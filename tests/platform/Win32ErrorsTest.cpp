#include <gtest/gtest.h>

#include <cerrno>

#include "platform/linux/Win32Errors.h"
#include "transport/DeviceIo.h"
#include "transport/Win32Messages.h"

namespace brisquel::linuxpt {
namespace {

TEST(SystemErrorFromErrno, NamesEachFailureAsWindowsWouldAndKeepsTheErrno) {
  struct Case {
    int error;
    std::uint32_t code;
  };
  for (const Case& c :
       {Case{ENOENT, 2}, Case{ENOTDIR, 3}, Case{EACCES, 5}, Case{EPERM, 5}, Case{EISDIR, 5},
        Case{EBADF, 6}, Case{ENOMEM, 8}, Case{ENOMEDIUM, 21}, Case{ENOTTY, 50},
        Case{EOPNOTSUPP, 50}, Case{EINVAL, 87}, Case{ETIMEDOUT, 121}, Case{EBUSY, 170},
        Case{EIO, 1117}, Case{ENODEV, 1167}, Case{ENXIO, 1167}, Case{EPIPE, 31}}) {
    const std::uint32_t error = SystemErrorFromErrno(c.error);
    EXPECT_EQ(Win32Code(error), c.code) << "errno " << c.error;
    EXPECT_EQ(ErrnoOf(error), c.error);
  }
  // Never ERROR_INVALID_FUNCTION: the SCSI path would count that as success.
  EXPECT_NE(Win32Code(SystemErrorFromErrno(ENOTTY)), win32::ERROR_INVALID_FUNCTION_);
  EXPECT_EQ(SystemErrorFromErrno(0), 0u);
}

TEST(SystemErrorFromSgIo, PassesCompletionsAndNamesTransportFailures) {
  struct Case {
    std::uint16_t host, driver;
    std::uint32_t code;
    int error;
  };
  for (const Case& c : {Case{0x00, 0x00, 0, 0}, Case{0x00, 0x08, 0, 0},  // sense valid: completed
                        Case{0x03, 0x00, 121, ETIMEDOUT}, Case{0x00, 0x06, 121, ETIMEDOUT},
                        Case{0x01, 0x00, 1167, ENXIO}, Case{0x04, 0x00, 1167, ENXIO},
                        Case{0x02, 0x00, 170, EBUSY}, Case{0x07, 0x00, 1117, EIO},
                        Case{0x00, 0x04, 1117, EIO}}) {
    const std::uint32_t error = SystemErrorFromSgIo(c.host, c.driver);
    EXPECT_EQ(Win32Code(error), c.code) << "host " << c.host << " driver " << c.driver;
    EXPECT_EQ(ErrnoOf(error), c.error) << "host " << c.host << " driver " << c.driver;
  }
}

TEST(SystemErrorText, LinuxFailuresReadInLinuxWordsAndOthersInWindowsWords) {
  struct Case {
    std::uint32_t error;
    const char* text;
    const char* name;
  };
  for (const Case& c :
       {Case{SystemErrorFromErrno(EPERM), "Operation not permitted", "EPERM"},
        Case{SystemErrorFromErrno(EACCES), "Permission denied", "EACCES"},
        Case{SystemErrorFromErrno(EISDIR), "Is a directory", "EISDIR"},
        Case{SystemErrorFromSgIo(0x03, 0), "Connection timed out", "ETIMEDOUT"},
        // Codes that came without an errno: the bench's, a recording's, Windows'.
        Case{5, "Access is denied.\r\n", ""}, Case{0xE000020Bu, "", ""}}) {
    EXPECT_EQ(SystemErrorText(c.error), c.text) << c.error;
    EXPECT_EQ(SystemErrorName(c.error), c.name) << c.error;
  }
  // A Win32 code keeps bit 28 clear, so a code with the facility bits set is
  // never taken for one that carries an errno.
  EXPECT_EQ(Win32Code(0xE000020Bu), 0xE000020Bu);
  EXPECT_EQ(ErrnoOf(0xE000020Bu), 0);
}

TEST(Win32MessageText, GivesWindowsTextsWithTheirLineEnd) {
  EXPECT_EQ(Win32MessageText(6), "The handle is invalid.\r\n");
  EXPECT_EQ(Win32MessageText(1117),
            "The request could not be performed because of an I/O device error.\r\n");
  EXPECT_EQ(Win32MessageText(121), "The semaphore timeout period has expired.\r\n");
  // Every code the backend can report names a Win32 error that has a text.
  for (int e : {ENOENT, ENOTDIR, EACCES, EBADF, EMFILE, ENOMEM, EROFS, ENOMEDIUM, ENOTTY, EINVAL,
                EFAULT, EBUSY, ENAMETOOLONG, ETIMEDOUT, EIO, ENODEV, EPIPE}) {
    EXPECT_NE(Win32MessageText(Win32Code(SystemErrorFromErrno(e))), "") << "errno " << e;
  }
  EXPECT_EQ(Win32MessageText(0xDEAD), "");
}

}  // namespace
}  // namespace brisquel::linuxpt
