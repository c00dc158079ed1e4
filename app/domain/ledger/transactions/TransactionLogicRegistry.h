#pragma once

namespace orv {

// Registers with LogicFactory how the logics of this library are made: transactions,
// transaction types, split lines, import keywords, attachment records and the amount-change
// stream; sets the category store's report transaction query; and adds the
// attachments' step to the transaction write hooks. Called once at start-up (and by the
// library's tests). Start-up code that sets further hooks amends TransactionLogic::writeHooks()
// rather than replacing them.
void registerTransactionLogics();
// Sets the removal of a deleted transaction's attachment files in the transaction write hooks,
// keeping the others.
void addAttachmentWriteHooks();
// Sets the transaction query of the category store's budget report (CategoryReportHooks).
void addCategoryReportHooks();
// Sets the account store's review of the last import in the transaction write hooks.
void addLastImportReviewHook();

}  // namespace orv
