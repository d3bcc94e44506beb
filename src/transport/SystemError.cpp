#include "transport/SystemError.h"

#include <cstring>

#include "transport/DeviceIo.h"
#include "transport/Win32Messages.h"
#include "transport/uAtaPass.h"

namespace brisquel {

std::string SystemErrorText(std::uint32_t systemError) {
  if (const int error = ErrnoOf(systemError)) return std::strerror(error);
  return Win32MessageText(systemError);
}

std::string SystemErrorName(std::uint32_t systemError) {
  const int error = ErrnoOf(systemError);
#if defined(__GLIBC__)
  if (error) {
    if (const char* name = strerrorname_np(error)) return name;
  }
#else
  (void)error;
#endif
  return {};
}

std::string NamedSystemMessage(DeviceIo& io, std::uint32_t systemError) {
  std::string text = TrimSystemMessage(io.SystemMessageText(systemError));
  if (text.empty()) text = "system error " + std::to_string(Win32Code(systemError));
  if (const std::string name = SystemErrorName(systemError); !name.empty()) {
    text += " (" + name + ")";
  }
  return text;
}

}  // namespace brisquel
