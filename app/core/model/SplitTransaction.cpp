/*
 * Keeps a split line's category key and its held category record in step, whichever of the two is
 * set. Setting the key only drops the record, and the next read of the category looks it up;
 * setting the record replaces both. A log text and the nested JSON mapping of the category
 * complete the class.
 */
#include "app/core/model/SplitTransaction.h"

#include <utility>

#include "app/core/foundation/mapping/OVJSONObjectToObjectTransformer.h"
#include "app/core/foundation/mapping/OVObjectMapping.h"
#include "app/core/foundation/text/OVStringFormat.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ModelEnvironment.h"
#include "platform/foundation/Value.h"

namespace orv {

void SplitTransaction::applyCreationDefaults() {
    BaseObject::applyCreationDefaults();
    category_.reset();
    categoryPrimaryKey_.reset();
}

void SplitTransaction::setCategoryPrimaryKey(std::optional<std::string> key) {
    ORV_SET(categoryPrimaryKey, std::move(key));
    category_.reset();
}

const std::shared_ptr<Categories>& SplitTransaction::category() const {
    // A key that finds no record, or one of another class, leaves the held pointer null, so the
    // next read looks it up again.
    if (!category_ && categoryPrimaryKey_ && !categoryPrimaryKey_->empty()) {
        const_cast<SplitTransaction*>(this)->category_ = std::dynamic_pointer_cast<Categories>(
            ModelEnvironment::lookUpRecord("Categories", *categoryPrimaryKey_));
    }
    return category_;
}

void SplitTransaction::setCategory(std::shared_ptr<Categories> category) {
    // Take the key before the record is moved away below. The key field is then set directly,
    // since setCategoryPrimaryKey would drop the record just held.
    std::optional<std::string> key = category ? category->primaryKey() : std::string();
    ORV_SET(category, std::move(category));
    ORV_SET(categoryPrimaryKey, std::move(key));
}

std::string SplitTransaction::description() const {
    const std::shared_ptr<Categories>& shown = category();
    return OVStringFormat::stringWithFormat(
        "%@ %@ %@",
        {fnd::Value::integer(index()).description(),
         shown ? shown->fullName() : std::string("(null)"), fnd::Value(sum()).description()});
}

OVObjectMapping SplitTransaction::jsonObjectMapping() const {
    OVObjectMapping mapping = ModelJSONMapping::jsonObjectMapping();
    mapping.mapKeyPath("category", "category",
                       OVJSONObjectToObjectTransformer::transformerForClass<Categories>());
    return mapping;
}

}  // namespace orv
