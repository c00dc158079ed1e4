/*
 * Starts a connection fetch at attempt 0 through the provider's own virtual methods, either for a
 * bank or for a connection id.
 */
#include "app/domain/banking/providers/OBBankProviderProtocol.h"

namespace orv {

void OBBankProviderProtocol::fetchConnectionFirstAttempt(const BankPtr& bank,
                                                         ConnectionCompletion completion) {
    fetchConnectionWithBank(bank, 0,
                            [completion = std::move(completion)](
                                const ConnectionPtr& connection, const std::optional<fnd::Error>& error) {
                                // Calling an empty std::function would throw, so without a
                                // completion the answer is simply dropped.
                                if (completion) completion(connection, error);
                            });
}

void OBBankProviderProtocol::fetchConnectionFirstAttempt(
    const std::optional<std::string>& connectionId,
    const std::shared_ptr<OBConnectionDelegate>& delegate) {
    fetchConnection(connectionId, delegate, 0);
}

}  // namespace orv
