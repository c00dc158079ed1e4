#pragma once

// Which sync service an invitation code belongs to, and the call that accepts one.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

namespace orv {

class AcceptInvitationHelper {
public:
    // 2 (the cloud service) for a text of exactly 8 characters that an integer reading takes
    // to its end (leading white space and one sign allowed, as the platform's scanner reads
    // integers), else 0.
    static int64_t detectSyncTypeByInviteCode(const std::string& text);
};

// Sends an invitation code to the cloud interface with a new profile id, the id the shared
// profile will have on this device.
class OVCAcceptInviteCodeLogic {
public:
    using FinishBlock = std::function<void(bool success, const std::optional<fnd::Error>& error)>;

    // The block runs once, on the main queue: (true, none) once the service took the code and
    // the new id is remembered as accepted; else (false, the reply's error), the member limit's
    // error carrying the limit in its description. Nothing happens without a block.
    void handleInviteCode(const std::string& code, FinishBlock finish);
};

}  // namespace orv
