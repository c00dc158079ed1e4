#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/domain/import/ofx/StatementRecordLogic.h"

namespace orv {

class Ofx;

// The store of the imported statement lines (`ofx`) of an open profile. A line is added,
// rewritten or deleted with its journal entry in one change (BaseSyncLogic): a statement that
// fails rolls the change back, answers its error, writes no journal entry and tells no
// observer. A rewrite is journaled as an add, as every peer expects for these rows. Records of
// any other class are left alone (the writes answer success and change nothing).
//
// The ledger reaches the store through TransactionWriteHooks (registerWriteHooks): the stored
// line of an import id, and its removal with its transaction.
class OfxLogic : public StatementRecordLogic {
public:
    static constexpr const char* kModelClass = "Ofx";
    static constexpr const char* kErrorDomain = "OfxLogic";

    OfxLogic(const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass);

    static void registerLogic();
    // Sets the ledger's hooks `getOfxLine` and `deleteOfxLine`, keeping the others.
    static void registerWriteHooks();

    using BaseSyncLogic::getObject;
    using BaseSyncLogic::getObjectWithStatement;
    // The cached line, else its row (put into the object cache when `cash`); none without one.
    std::shared_ptr<BaseObject> getObject(const std::string& key, bool cash) override;
    // The line of the current row of a `SELECT *` over `ofx` (the table's column order).
    std::shared_ptr<BaseObject> getObjectWithStatement(const StatementPtr& statement,
                                                       bool cash) override;
    std::shared_ptr<Ofx> getOfx(const std::string& key);


    fnd::Status editSyncForObject(const std::shared_ptr<BaseObject>& record, uint64_t syncAction,
                                  const WriteOptions& options) override;

    // For an impersonal copy: non-empty SIC, PAYEEID, PAYEE and MEMO become the column names,
    // every non-zero amount 400. FITIDs, types, dates and keys stay.
    void depersonalizeData() override;
    fnd::Status depersonalizeDataChecked() override;

    std::string className() const override { return "OfxLogic"; }

protected:
    fnd::Status insertRow(const std::shared_ptr<BaseObject>& record) override;
    fnd::Status updateRow(const std::shared_ptr<BaseObject>& record) override;
    fnd::Status deleteRow(const std::shared_ptr<BaseObject>& record) override;

private:
    bool takesRecord(const BaseObject& record) const override;
};

}  // namespace orv
