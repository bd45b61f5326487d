#pragma once
// Names holding Unicode noncharacters, as a plan from outside may carry
// them, and each as it is drawn: every noncharacter as U+FFFD.
#include <string>
#include <vector>

namespace testsupport {

struct NoncharacterName {
  std::string stored;  // the bytes in the plan's files
  std::string drawn;   // what is shown for them
};

inline const std::vector<NoncharacterName>& noncharacterNames() {
  static const std::vector<NoncharacterName> names = {
      {"Kitchen\xEF\xBF\xBE", "Kitchen\xEF\xBF\xBD"},                   // U+FFFE
      {"\xEF\xBF\xBFLiving", "\xEF\xBF\xBDLiving"},                     // U+FFFF
      {"Bed\xF0\x9F\xBF\xBFroom", "Bed\xEF\xBF\xBDroom"},               // U+1FFFF
      {"\xEF\xB7\x90Hall", "\xEF\xBF\xBDHall"},                         // U+FDD0
      {"Study \xF4\x8F\xBF\xBF", "Study \xEF\xBF\xBD"},                 // U+10FFFF
      // Arabic "مطبخ" around U+FFFE, then Latin: ordered and shaped.
      {"\xD9\x85\xD8\xB7\xEF\xBF\xBE\xD8\xA8\xD8\xAE Nook", "\xD9\x85\xD8\xB7\xEF\xBF\xBD\xD8\xA8\xD8\xAE Nook"},
  };
  return names;
}

}  // namespace testsupport
