#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/core/model/BaseObject.h"
#include "app/core/model/ModelJSONMapping.h"

namespace orv {

// The bank's own view of one imported transaction (a row of `onlineCategories`): the
// provider's category text, its description and the provider's account and transaction ids.
// Its primary key is the import id of the transaction it describes
// (`onlineCategories.primaryKey = transactions.importId`). The deleted mark stands for a
// transaction the user removed, so a later load does not bring it back.
//
// Archive: after the base record's keys, "description", "category", "accountId" and
// "transactionId" as strings (the category only when there is one) and "isDeleted" as a flag.
// JSON: "primaryKey", "category", "importDescription", "accountId", "transactionId" and
// "isDeleted" (integer and boolean). Journaled under its table (order 15).
class OBCategoryObject : public BaseObject, public ModelJSONMapping {
    ORV_MODEL(OBCategoryObject, BaseObject);

public:
    static constexpr const char* kTableName = "onlineCategories";

    // Archived in this order.
    ORV_FIELD(std::string, importDescription, setImportDescription,
              asText("description").json().column("description"));
    ORV_FIELD(std::optional<std::string>, category, setCategory,
              asText().whenPresent().json().column());
    ORV_FIELD(std::string, accountId, setAccountId, asText().json().column());
    ORV_FIELD(std::string, transactionId, setTransactionId, asText().json().column());
    ORV_FIELD(bool, isDeleted, setIsDeleted, asBool().jsonIntBool().column());

    OBCategoryObject() = default;

    static std::shared_ptr<OBCategoryObject> create() {
        return createInstance<OBCategoryObject>();
    }
    // A record of the import id with what the provider said.
    static std::shared_ptr<OBCategoryObject> create(std::string importId,
                                                    std::optional<std::string> category,
                                                    std::string description, std::string accountId,
                                                    std::string transactionId);
    static std::string tableName() { return kTableName; }
    // Declares the class (its table, logic and journal order); once per process, at start-up.
    static void registerClass();

    // Equal key, category, description, account id and transaction id (no category equals no
    // category); the deleted mark takes no part.
    bool isEqualToCategoryObject(const OBCategoryObject& other) const;

    std::string className() const override { return "OBCategoryObject"; }
};

}  // namespace orv
