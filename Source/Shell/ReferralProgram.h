#pragma once
// The referral support: hands the user's identity to the deep-link service,
// which counts referrals and rewards, and tells whether a typed text has the
// form of an e-mail address. Offered for a referral screen to use.
#include <string>
#include <string_view>

#include "Platform/ui/ViewController.h"

namespace shell {
class OutsideServices;
}

class ReferralProgram {
 public:
  // Not owned; the process-wide services when null.
  explicit ReferralProgram(shell::OutsideServices* services = nullptr) : m_services(services) {}

  void setId(const std::string& identity);
  void suscribeToMailinglist(const std::string& address) { (void)address; }
  // Some text, an at sign, one or more labels of letters, digits and hyphens
  // each followed by a dot, then at least two letters; the text before the
  // at sign holds no line break. One pass over the text, whatever its length.
  static bool isValidEmail(std::string_view text);

 private:
  shell::OutsideServices* m_services;
};

// The referral screen: a layout without behaviour of its own.
class ReferralViewController : public ui::ViewController {};
