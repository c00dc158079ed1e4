#pragma once

// What the account screen needs of online banking, given by the program once its banking is
// configured: a connection list over every provider's connection service, and the ledger side of
// a disconnect. Until it is set the account screen's online-banking section stays empty (no
// rows, no header) and offers no disconnect.

#include <functional>
#include <memory>
#include <vector>

namespace orv {

class Balance;
class OBConnectionListController;

struct OVCProfileOnlineBanking {
    // A new controller on each call (none when banking is not configured).
    std::function<std::shared_ptr<OBConnectionListController>()> makeConnectionListController;
    // The open profile's ledger accounts bound to a bank account.
    std::function<std::vector<std::shared_ptr<Balance>>()> accountsWithOnlineAccount;
    // Unlinks one ledger account from its bank account, dropping its connection with it.
    std::function<void(const std::shared_ptr<Balance>&)> disconnectAccount;

    static OVCProfileOnlineBanking& shared();
};

}  // namespace orv
