#pragma once

namespace orv {

// Registers with LogicFactory how the logics of this library are made: transactions,
// transaction types, split lines, import keywords and attachment records; and adds the
// attachments' step to the transaction write hooks. Called once at start-up (and by the
// library's tests). Start-up code that sets further hooks amends TransactionLogic::writeHooks()
// rather than replacing them.
void registerTransactionLogics();
// Sets the removal of a deleted transaction's attachment files in the transaction write hooks,
// keeping the others.
void addAttachmentWriteHooks();

}  // namespace orv
