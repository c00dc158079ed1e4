#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/core/model/BaseSyncObject.h"
#include "app/core/model/ModelJSONMapping.h"
#include "platform/foundation/Date.h"

namespace orv {

// One line of the log of imported transactions (a row of `importedTransactionLog`): which
// import last processed a transaction, into which account and when. One record per transaction
// key; a later import of the same transaction overwrites it. The import date is whole seconds.
class ImportTransactionLog : public BaseSyncObject, public ModelJSONMapping {
    ORV_MODEL(ImportTransactionLog, BaseSyncObject);

public:
    ORV_FIELD(std::string, transactionPrimaryKey, setTransactionPrimaryKey, asText().json());
    ORV_FIELD(std::string, balancePrimaryKey, setBalancePrimaryKey, asText().json());
    ORV_FIELD(std::optional<fnd::Date>, importedDate, setImportedDate, asObject().jsonSeconds());

    ImportTransactionLog() = default;

    static std::shared_ptr<ImportTransactionLog> create() {
        return createInstance<ImportTransactionLog>();
    }
    static std::string tableName() { return "importedTransactionLog"; }

    std::string className() const override { return "ImportTransactionLog"; }
};

}  // namespace orv
