#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/core/model/BaseObject.h"
#include "app/core/model/ModelJSONMapping.h"

namespace orv {

class Categories;

// One category's share of a transaction's amount. The category is a key plus the record it
// names, looked up in the open profile on first read. A new line has no category key at all
// (none); a line whose category was set to none has the empty key: both are uncategorised.
class SplitTransaction : public BaseObject, public ModelJSONMapping {
    ORV_MODEL(SplitTransaction, BaseObject);

public:
    ORV_FIELD(std::string, transactionPrimaryKey, setTransactionPrimaryKey,
              asText().json("transactionsPrimaryKey").column("transactionsPrimaryKey"));
    // Copied and archived with the category record.
    ORV_FIELD_CUSTOM(std::optional<std::string>, categoryPrimaryKey, setCategoryPrimaryKey,
                     notArchived().notCopied().json().column());
    ORV_FIELD(double, sum, setSum, asDouble().json().column());
    ORV_FIELD_CUSTOM(std::shared_ptr<Categories>, category, setCategory, asObject().whenPresent());
    ORV_FIELD(int32_t, index, setIndex, asInt32().json().column());

    SplitTransaction() = default;

    static std::shared_ptr<SplitTransaction> create() { return createInstance<SplitTransaction>(); }

    const std::optional<std::string>& categoryPrimaryKey() const { return categoryPrimaryKey_; }
    // A new key drops the held category.
    void setCategoryPrimaryKey(std::optional<std::string> key);
    // The held category, else the one the key names in the open profile (then held).
    const std::shared_ptr<Categories>& category() const;
    // Holds the category and takes its key; none sets the key to "".
    void setCategory(std::shared_ptr<Categories> category);

    // A new line has no category key at all.
    void applyCreationDefaults() override;

    // "index category sum", for logs.
    std::string description() const override;

    OVObjectMapping jsonObjectMapping() const override;
};

using SplitTransactionPtr = std::shared_ptr<SplitTransaction>;

}  // namespace orv
