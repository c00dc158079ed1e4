#pragma once

#include "app/domain/banking/saltedge/OBSaltedgeBaseProvider.h"

namespace orv {

// The provider of bank source 1, Salt Edge reached directly: its Connect pages come from the
// relay's "/ob/session", "/ob/session-refresh" and "/ob/session-reconnect" (credentials asked
// again on a reconnect).
class SaltedgeProvider : public OBSaltedgeBaseProvider {
public:
    using OBSaltedgeBaseProvider::OBSaltedgeBaseProvider;

    std::string customUrlSchemeKey() const override { return "SALTEDGE_CUSTOM_URL_SCHEME"; }
    OBBankSource providerSourceType() const override { return OBBankHelper::kSaltedge; }
    void createConnectionSession(const BankPtr& bank,
                                 const std::shared_ptr<OBConnectionDelegate>& delegate) override;
    void refreshConnection(const std::string& connectionId, const BankPtr& bank,
                           UrlCompletion completion) override;
    void reconnectBank(const std::string& connectionId, const BankPtr& bank,
                       UrlCompletion completion) override;

    // Duplicates: the account's transactions Salt Edge flags, a page at a time from the paging
    // state (none: the first page), and flagging or unflagging by Salt Edge ids. Every
    // completion runs once: on the caller's thread when no request is sent (no stored
    // connection, no bank code or account identifier: `connectionNotFound`), else on the
    // client's. A failed reply without an error of its own completes with `unknown`
    // "Duplicate marking failed" (marking) or `connectionDoesNotReceived` (the page); a reply
    // of another class with `responseParsingError`.
    bool isMarkTransactionAsDuplicateSupported() const override { return true; }
    void loadDuplicateTransactionsForBalance(const std::shared_ptr<Balance>& balance,
                                             const IterableStatePtr& iterableState,
                                             DuplicatesCompletion completion) override;
    void markTransactionAsDuplicateForBalance(
        const std::shared_ptr<Balance>& balance,
        const std::vector<std::string>& transactionIdentifiers,
        ErrorCompletion completion) override;
    void unmarkTransactionAsDuplicateForBalance(
        const std::shared_ptr<Balance>& balance,
        const std::vector<std::string>& transactionIdentifiers,
        ErrorCompletion completion) override;

private:
    void sendMarking(std::shared_ptr<OVAPIRequestProtocol> request, const char* method,
                     const std::string& errorText, ErrorCompletion completion);
};

}  // namespace orv
