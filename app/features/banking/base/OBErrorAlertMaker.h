#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/Error.h"

namespace orv {

class Balance;
class OBConfigurationManager;
class OVAlertModel;

// The seam through which the screens here ask for the alert that explains an account's online
// banking error and offers its repair. The screens above (which know the connections
// coordinator) register the maker at start-up; without one no alert is made and the caller
// falls back to its own.
class OBErrorAlertMaker {
public:
    using Maker = std::function<std::shared_ptr<OVAlertModel>(
        const fnd::Error& error, const std::shared_ptr<Balance>& balance,
        const std::shared_ptr<OBConfigurationManager>& obConfigurationManager)>;

    static void setMaker(Maker maker);
    static bool hasMaker();
    // The registered maker's alert for the error of the ledger account, or none.
    static std::shared_ptr<OVAlertModel> alertModelForError(
        const fnd::Error& error, const std::shared_ptr<Balance>& balance,
        const std::shared_ptr<OBConfigurationManager>& obConfigurationManager);
};

}  // namespace orv
