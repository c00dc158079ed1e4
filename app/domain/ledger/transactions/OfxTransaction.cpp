/*
 * Keeps a statement line's key and the import id of its ledger transaction in step while the line
 * is keyed for an account. setOfxCashFlow places the account and then has setPrimaryKeyForOfx
 * rebuild the key and settle whether a stored import already carries the line. If only the short
 * key is taken, changePrimaryKeyForRepeated adds a unique suffix. Without a line the keys stay as
 * they are.
 */
#include "app/domain/ledger/transactions/OfxTransaction.h"

#include "app/domain/ledger/transactions/TransactionImportMatching.h"
#include "app/core/model/Balance.h"
#include "app/core/model/BaseObject.h"
#include "app/core/model/Transaction.h"

namespace orv {

OfxTransaction::OfxTransaction() : transaction_(Transaction::create()) {}

std::optional<std::string> OfxTransaction::shortOfxPrimaryKey() const {
    if (shortOfxPrimaryKey_) {
        return shortOfxPrimaryKey_;
    }
    auto line = ofx();
    if (!line) {
        return std::nullopt;
    }
    return OfxLine::shortPrimaryKey(line->accountId(), line->FITID());
}

bool OfxTransaction::isOfxPrimaryKeyRepeated() const {
    auto line = ofx();
    return line && OfxLine::isRepeatedKey(line->lineKey());
}

void OfxTransaction::changePrimaryKeyForRepeated() {
    auto line = ofx();
    if (imported_ || !line) {
        return;
    }
    line->setLineKey(line->lineKey() + "#" + BaseObject::generateNewPrimaryKey());
    if (transaction_) {
        transaction_->setImportId(line->lineKey());
    }
}

void OfxTransaction::setPrimaryKeyForOfx(const std::shared_ptr<Balance>& account,
                                         TransactionImportMatching& matching,
                                         std::optional<bool> imported) {
    auto line = ofx();
    if (!line) {
        return;
    }
    const std::string current = line->lineKey();
    std::string key =
        OfxLine::fullKey(line->accountId(), line->FITID(), account ? account->primaryKey() : "");
    if (OfxLine::isRepeatedKey(current)) {
        // Keeps a line that was made unique unique under the new account: "A#7#old#U" keyed for
        // "new" becomes "A#7#new#U".
        key += current.substr(current.rfind('#'));
    }
    line->setLineKey(key);
    // `imported_` still holds the earlier answer here, so a transaction taken from a stored import
    // keeps its import id.
    if (transaction_ && !imported_) {
        transaction_->setImportId(key);
    }
    const bool wasImported = imported_;
    // Asked only after the line has its new key, since the matching is given this pair and can
    // read the key from it.
    imported_ = imported ? *imported : matching.existTransaction(*this);
    // A line with a FITID of its own outside a credit line was looked up by its short key
    // alone just now: no stored transaction has that key.
    const bool shortKeyAsked = !line->isCreditLine() && !line->isEmptyFITID();
    if (!imported_ && !shortKeyAsked) {
        const auto shortKey = shortOfxPrimaryKey();
        // A line that already carries a suffix is left out, so keying it again does not append a
        // second one.
        if (shortKey && !OfxLine::isRepeatedKey(line->lineKey()) &&
            matching.existTransactionByShortOfxId(*shortKey)) {
            changePrimaryKeyForRepeated();
        }
    }
    if (wasImported && !imported_ && transaction_) {
        transaction_->setPrimaryKey(BaseObject::generateNewPrimaryKey());
    }
}

void OfxTransaction::setOfxCashFlow(const std::shared_ptr<Balance>& account,
                                    TransactionImportMatching& matching) {
    if (!imported_ && transaction_) {
        if (transaction_->transactionTypeIdentifier() == Transaction::kTransfer && income_) {
            transaction_->setSecondCashFlow(account);
        } else {
            transaction_->setCashFlow(account);
        }
    }
    // Runs for an imported pair too, whose accounts were left alone above: under another account
    // the line may no longer count as imported.
    setPrimaryKeyForOfx(account, matching);
}

std::shared_ptr<Balance> OfxTransaction::ofxCashFlow() const {
    if (!transaction_) {
        return nullptr;
    }
    if (transaction_->transactionTypeIdentifier() == Transaction::kTransfer && income_) {
        return transaction_->secondCashFlow();
    }
    return transaction_->cashFlow();
}

void OfxTransaction::fillDescriptionAndOfxId() {
    auto line = ofx();
    if (!transaction_ || !line) {
        return;
    }
    transaction_->setDescription(line->MEMO());
    transaction_->setImportId(line->lineKey());
}

}  // namespace orv
