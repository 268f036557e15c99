/*
 * Validation helpers for the registration and sign-in fields: a UTF-8 walker that counts UTF-16
 * code units, the password length-and-variety rule built on it, ASCII trimming, e-mail
 * normalisation and a rough e-mail shape test.
 */
#include "auth_rules.hpp"

#include <algorithm>
#include <cctype>

namespace tessaron::service {

std::optional<std::size_t> utf16Length(std::string_view s) {
  std::size_t units = 0;
  // The lead byte fixes the sequence length of 1 to 4 bytes; a truncated sequence or a
  // continuation byte that is not 10xxxxxx yields nullopt. Example: 'a', then a 2-byte character,
  // then a 4-byte one count 1 + 1 + 2 = 4 units.
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    if (c < 0x80) len = 1;
    else if ((c & 0xE0) == 0xC0) len = 2;
    else if ((c & 0xF0) == 0xE0) len = 3;
    else if ((c & 0xF8) == 0xF0) len = 4;
    else return std::nullopt;
    if (i + len > s.size()) return std::nullopt;
    for (std::size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return std::nullopt;
    }
    units += len == 4 ? 2 : 1;  // astral code points are a surrogate pair
    i += len;
  }
  return units;
}

std::optional<std::string> passwordProblem(std::string_view password) {
  const auto len = utf16Length(password);
  // Invalid UTF-8 is reported as too short as well.
  if (!len || *len < 12) return std::string(kPasswordTooShort);
  bool upper = false, lower = false, digit = false, other = false;
  // Classes are counted per byte, so any non-ASCII character lands in other; 'abcdefghijk1' has
  // two classes and is too simple, 'Abcdefghijk1' has three and passes.
  for (char ch : password) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 'A' && c <= 'Z') upper = true;
    else if (c >= 'a' && c <= 'z') lower = true;
    else if (c >= '0' && c <= '9') digit = true;
    else other = true;  // any other character, multi-byte ones included
  }
  if (int{upper} + int{lower} + int{digit} + int{other} < 3) return std::string(kPasswordTooSimple);
  return std::nullopt;
}

std::string trimAscii(std::string_view s) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string normaliseEmail(std::string_view email) {
  std::string out = trimAscii(email);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return out;
}

bool isEmailShape(std::string_view e) {
  if (e.size() > 254) return false;
  const auto at = e.find('@');
  if (at == std::string_view::npos || at == 0 || e.find('@', at + 1) != std::string_view::npos) return false;
  const auto domain = e.substr(at + 1);
  const auto dot = domain.find('.');
  // The dot test comes first, so back() is never read on an empty domain such as that of 'a@'.
  if (dot == std::string_view::npos || dot == 0 || domain.back() == '.') return false;
  if (domain.find("..") != std::string_view::npos) return false;
  for (char ch : e) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F || ch == '<' || ch == '>' || ch == '"' || ch == ',') return false;
  }
  return true;
}

}  // namespace tessaron::service
