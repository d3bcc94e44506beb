#include "ops/WorldWideName.h"

#include <cstdio>

#include "text/HexDigit.h"
#include "transport/Bytes.h"

namespace brisquel {

std::optional<std::uint64_t> WorldWideNameOf(std::span<const std::uint8_t, kSectorSize> sector) {
  std::uint64_t wwn = 0;
  for (int word = 108; word <= 111; ++word) wwn = wwn << 16 | GetU16(&sector[2 * word]);
  if (wwn == 0 || wwn == UINT64_MAX) return std::nullopt;
  return wwn;
}

std::string WorldWideNameText(std::uint64_t wwn) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(wwn));
  return text;
}

std::optional<std::string> IdentifierDigits(std::string_view text) {
  if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == ':' || c == '-') continue;
    if (!HexDigitValue(c)) return std::nullopt;
    digits += static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
  }
  return digits;
}

std::optional<std::uint64_t> ParseWorldWideName(std::string_view text) {
  const std::optional<std::string> digits = IdentifierDigits(text);
  if (!digits || digits->size() != 16) return std::nullopt;
  std::uint64_t wwn = 0;
  for (char c : *digits) wwn = wwn << 4 | static_cast<std::uint64_t>(*HexDigitValue(c));
  return wwn;
}

std::optional<std::string> IdentifierText(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  bool any = false;
  for (std::uint8_t b : bytes) {
    any = any || b != 0;
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  if (!any) return std::nullopt;
  return text;
}

}  // namespace brisquel
