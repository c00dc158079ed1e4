#pragma once

#include <memory>
#include <string>

#include "app/core/model/BaseSyncObject.h"
#include "app/core/model/ModelJSONMapping.h"

namespace orv {

// A category the user taught for a provider's category text and a flow (a row of
// `onlineCategoryMatch`): later imported transactions with the same text and flow take the
// ledger category before the built-in mapping is asked. The pair is the record's identity: its
// primary key is the text, "_" and "1" for income or "0" for expense; setting a key changes
// nothing. Journaled like every synchronised record (order 17).
class OnlineCategoryMatch : public BaseSyncObject, public ModelJSONMapping {
    ORV_MODEL(OnlineCategoryMatch, BaseSyncObject);

public:
    static constexpr const char* kTableName = "onlineCategoryMatch";

    // The provider's text exactly as received (case and spaces kept).
    ORV_FIELD(std::string, categoryName, setCategoryName, asText().json());
    ORV_FIELD(bool, isIncome, setIsIncome, asInteger().jsonIntBool());
    // The ledger category (`Categories`) the text maps to.
    ORV_FIELD(std::string, categoryPrimaryKey, setCategoryPrimaryKey, asText().json());

    OnlineCategoryMatch() = default;

    static std::shared_ptr<OnlineCategoryMatch> create() {
        return createInstance<OnlineCategoryMatch>();
    }
    static std::shared_ptr<OnlineCategoryMatch> create(std::string categoryName, bool isIncome,
                                                       std::string categoryPrimaryKey);
    static std::string tableName() { return kTableName; }

    // The key of a text and flow: "<text>_1" or "<text>_0".
    static std::string keyOf(const std::string& categoryName, bool isIncome);
    std::string primaryKey() const override { return keyOf(categoryName(), isIncome()); }

    std::string className() const override { return "OnlineCategoryMatch"; }
};

}  // namespace orv
