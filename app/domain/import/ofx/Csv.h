#pragma once

#include <memory>
#include <string>

#include "app/core/model/BaseSyncObject.h"
#include "app/core/model/ModelJSONMapping.h"

namespace orv {

// The raw texts of a CSV-imported line that the ledger does not keep (a row of `csv`, keyed by
// the transaction's import id): the whole description as the file had it and the payee's name
// in lower case. The keyword learning reads the description, the import log shows both.
// `categoryName` is the line's category text, kept in memory during one import only.
class Csv : public BaseSyncObject, public ModelJSONMapping {
    ORV_MODEL(Csv, BaseSyncObject);

public:
    ORV_FIELD(std::string, descriptionText, setDescriptionText, asText().json("description"));
    ORV_FIELD(std::string, payee, setPayee, asText().json());
    ORV_FIELD(std::string, categoryName, setCategoryName, notArchived());

    Csv() = default;

    static std::shared_ptr<Csv> create() { return createInstance<Csv>(); }
    static std::string tableName() { return "csv"; }

    std::string className() const override { return "Csv"; }
};

}  // namespace orv
