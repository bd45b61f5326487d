#include "Shell/ReferralProgram.h"

#include "Shell/OutsideServices.h"

namespace {

bool isLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isLabelCharacter(unsigned char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '-'; }

// Line terminators, which "any character" does not take: LF, VT, FF, CR and
// the UTF-8 forms of NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR.
bool holdsLineTerminator(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || c == '\v' || c == '\f' || c == '\r') return true;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) return true;
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
      return true;
  }
  return false;
}

// One or more "label." then two letters or more, to the end.
bool isDomain(std::string_view domain) {
  const std::size_t last_dot = domain.rfind('.');
  if (last_dot == std::string_view::npos) return false;
  const std::string_view top = domain.substr(last_dot + 1);
  if (top.size() < 2) return false;
  for (unsigned char c : top)
    if (!isLetter(c)) return false;
  std::size_t label = 0;
  for (std::size_t i = 0; i < last_dot; ++i) {
    const unsigned char c = static_cast<unsigned char>(domain[i]);
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
    } else if (isLabelCharacter(c)) {
      ++label;
    } else {
      return false;
    }
  }
  return label > 0;
}

}  // namespace

bool ReferralProgram::isValidEmail(std::string_view text) {
  // The domain holds no at sign, so only the last one can start it.
  const std::size_t at = text.rfind('@');
  if (at == std::string_view::npos || at == 0) return false;
  return !holdsLineTerminator(text.substr(0, at)) && isDomain(text.substr(at + 1));
}

void ReferralProgram::setId(const std::string& identity) {
  shell::OutsideServices& services = m_services ? *m_services : shell::OutsideServices::shared();
  services.deepLinkSetIdentity(identity);
}
