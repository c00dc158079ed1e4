// TransactionLogic: the pictures a received transaction brings.

#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/ImageAttachment.h"
#include "app/core/model/Transaction.h"

namespace orv {

void TransactionLogic::writeAttachment(const std::shared_ptr<Transaction>& transaction) {
    if (!transaction) {
        return;
    }
    const std::vector<fnd::ObjectPtr> received =
        transaction->imageArray().value_or(std::vector<fnd::ObjectPtr>());
    transaction->setImageArray(std::vector<fnd::ObjectPtr>());
    for (const fnd::ObjectPtr& element : received) {
        if (auto attachment = std::dynamic_pointer_cast<ImageAttachment>(element)) {
            // Written under a free name: a received picture never replaces a stored one.
            transaction->writeImageAttachmentData(attachment);
        }
    }
    transaction->loadImageArray();
}

}  // namespace orv
