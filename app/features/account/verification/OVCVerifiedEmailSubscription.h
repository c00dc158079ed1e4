#pragma once

// What follows a verified e-mail in both e-mail steps, fire and forget: the mailing-list request
// registers the address and answers the account's two flags, which the session's user takes;
// 1 s later, on the main queue, the user is saved with synchronisation. A failure is only
// logged. `component` begins each log line ("<component>: ...").

#include <memory>
#include <string>

namespace orv {

class OVCAuth;

void subscribeVerifiedEmail(const std::shared_ptr<OVCAuth>& ovcAuth, const std::string& component);

}  // namespace orv
