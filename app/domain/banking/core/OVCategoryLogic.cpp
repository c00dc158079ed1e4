/*
 * Reads two JSON files, the default-category tree and the mapping from provider category names to
 * default categories, and turns them into records, model objects and a lookup table. Both readers
 * go through the same steps (find the path, read the bytes, parse, check for an array, walk the
 * records), but they differ in strictness: one bad record empties the whole tree, while the
 * mapping skips what it cannot use. The model objects are built from the tree on first need and
 * kept under a mutex; the mapping is read again on every call. Paths given to the constructor take
 * precedence over the bundle's.
 */
#include "app/domain/banking/core/OVCategoryLogic.h"

#include <map>
#include <utility>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/OVJSONSerialization.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/core/model/Categories.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"

namespace orv {

namespace ov_category_file {

// The tests compare these two beginnings of the log line literally, so a change of wording here
// has to be made there too.
constexpr const char* kLoadError = "OVCategoryLogic: load OV categories json error: ";
constexpr const char* kMappingError = "OVCategoryLogic: online categorization read JSON error: ";

// The texts of a list under the key; a missing list, or one holding anything but texts, counts
// as empty.
std::vector<std::string> namesOf(const fnd::Value& record, std::string_view key) {
    const fnd::Value* value = record.find(key);
    const fnd::Value::Array* list = value ? value->array() : nullptr;
    if (!list) {
        return {};
    }
    std::vector<std::string> names;
    for (const fnd::Value& element : *list) {
        const std::string* name = element.string();
        if (!name) {
            // One element of another type discards the names already collected: ["s", 1] gives no
            // names, not just "s".
            return {};
        }
        names.push_back(*name);
    }
    return names;
}

// The text under the key, or none when it is missing or not a text.
const std::string* textOf(const fnd::Value& record, std::string_view key) {
    const fnd::Value* value = record.find(key);
    return value ? value->string() : nullptr;
}

// Turns one JSON object into a record, or answers nothing and puts the reason into `why`, which
// the caller logs. On success `why` is left untouched. An empty text passes as present, so only a
// missing key or a wrong type is refused here.
std::optional<OVCategory> decodeRecord(const fnd::Value& record, std::string& why) {
    if (!record.isDictionary()) {
        why = "a record is not an object";
        return std::nullopt;
    }
    // These pointers refer to texts inside `record`, so they are valid only as long as the parsed
    // JSON lives; the fields below take copies.
    const std::string* primaryKey = textOf(record, "primaryKey");
    const std::string* localizationKey = textOf(record, "localizationKey");
    const std::string* iconName = textOf(record, "iconName");
    const std::string* parentKey = textOf(record, "parentPrimaryKey");
    const fnd::Value* isIncome = record.find("isIncome");
    if (!primaryKey || !localizationKey || !iconName || !parentKey || !isIncome ||
        !isIncome->isBool()) {
        why = "a record lacks a key or has one of another type";
        return std::nullopt;
    }
    OVCategory category;
    category.primaryKey = *primaryKey;
    category.localizationKey = *localizationKey;
    category.isIncome = isIncome->boolValue();
    // The flow must already be set, because it selects the fallback: an empty icon name with
    // isIncome true becomes "482", with false "455", and "17" stays "17".
    category.imageName = !iconName->empty()  ? *iconName
                         : category.isIncome ? OVCategoryLogic::kIncomeFallbackIcon
                                             : OVCategoryLogic::kExpenseFallbackIcon;
    category.parentPrimaryKey = *parentKey;
    return category;
}

}  // namespace ov_category_file

namespace ovfile = ov_category_file;

std::shared_ptr<OVCategoryLogic> OVCategoryLogic::shared() {
    // A function-local static is initialised once even when several threads make the first call
    // together, so all callers share one cache and one mutex.
    static const std::shared_ptr<OVCategoryLogic> instance = std::make_shared<OVCategoryLogic>();
    return instance;
}

void OVCategoryLogic::registerAsDefaultCategorySource() {
    DefaultCategorySource::setShared(shared());
}

OVCategoryLogic::OVCategoryLogic(std::optional<std::filesystem::path> path,
                                 std::optional<std::filesystem::path> mappingPath)
    : path_(std::move(path)), mappingPath_(std::move(mappingPath)) {}

std::optional<std::filesystem::path> OVCategoryLogic::mappingFilePath() const {
    if (mappingPath_) {
        return mappingPath_;
    }
    return fnd::Bundle::mainBundle().pathForResource(kFileNameCategory, "json");
}

std::unordered_map<std::string, std::string> OVCategoryLogic::getOnlineCategoriesToCategories()
    const {
    std::unordered_map<std::string, std::string> mapping;
    const std::optional<std::filesystem::path> path = mappingFilePath();
    // Checked before reading so that a missing file ends silently here; the read below would
    // report it as an error.
    if (!path || !fnd::FileManager::defaultManager().fileExists(*path)) {
        return mapping;
    }
    auto fail = [](const std::string& why) {
        OV_LOG_ERROR(std::string(ovfile::kMappingError) + why);
        return std::unordered_map<std::string, std::string>();
    };
    fnd::Result<fnd::Data> data = fnd::FileManager::defaultManager().contentsOfFile(*path);
    if (!data.ok()) {
        return fail(data.error().localizedDescription());
    }
    // With fragments allowed, a file that holds only a bare text such as "text" still parses and
    // ends at the silent array check below, instead of being logged as a parse error.
    fnd::Result<fnd::Value> root = OVJSONSerialization::JSONObjectWithData(
        data.value(), OVJSONSerialization::kReadingAllowFragments);
    if (!root.ok()) {
        return fail(root.error().localizedDescription());
    }
    const fnd::Value::Array* records = root.value().array();
    if (!records) {
        return mapping;
    }
    for (const fnd::Value& record : *records) {
        if (!record.isDictionary()) {
            continue;
        }
        const std::string* primaryKey = ovfile::textOf(record, "primaryKey");
        // The fixed order of this list decides which names are applied first, whatever the order
        // of the keys in the file.
        for (const char* list : {"plaidCategories", "saltedgeCategories"}) {
            for (const std::string& name : ovfile::namesOf(record, list)) {
                if (primaryKey) {
                    // Assignment overwrites, so the last element to list a name wins: "s" under
                    // key a and later under key b ends as b.
                    mapping[name] = *primaryKey;
                } else {
                    // An element without a usable key cancels what earlier elements gave its
                    // names; a later element with a key can add them again.
                    mapping.erase(name);
                }
            }
        }
    }
    return mapping;
}

std::optional<std::filesystem::path> OVCategoryLogic::filePath() const {
    if (path_) {
        return path_;
    }
    return fnd::Bundle::mainBundle().pathForResource(kFileNameCategoryOV, "json");
}

std::vector<OVCategory> OVCategoryLogic::loadOVCategories() const {
    const std::optional<std::filesystem::path> path = filePath();
    if (!path) {
        return {};
    }
    auto fail = [](const std::string& why) {
        OV_LOG_ERROR(std::string(ovfile::kLoadError) + why);
        return std::vector<OVCategory>();
    };
    fnd::Result<fnd::Data> data = fnd::FileManager::defaultManager().contentsOfFile(*path);
    if (!data.ok()) {
        return fail(data.error().localizedDescription());
    }
    fnd::Result<fnd::Value> root = OVJSONSerialization::JSONObjectWithData(data.value());
    if (!root.ok()) {
        return fail(root.error().localizedDescription());
    }
    const fnd::Value::Array* records = root.value().array();
    if (!records) {
        return fail("the file is not an array");
    }
    std::vector<OVCategory> categories;
    for (const fnd::Value& record : *records) {
        std::string why;
        std::optional<OVCategory> category = ovfile::decodeRecord(record, why);
        if (!category) {
            // Gives up on the first bad record and drops those already decoded, so callers get
            // either the complete tree or nothing, never children whose parent was left out as
            // bad.
            return fail(why);
        }
        categories.push_back(std::move(*category));
    }
    return categories;
}

std::vector<std::shared_ptr<Categories>> OVCategoryLogic::getAllCategoriesWithFlowType(
    int64_t flowType) {
    // Held through loading and filtering, so two first callers cannot both fill the cache and
    // double its entries.
    std::lock_guard<std::mutex> guard(mutex_);
    // An empty cache counts as not loaded yet. After a failed load it stays empty, so the next
    // call reads the file again.
    if (categoriesCache_.empty()) {
        ovCategories_ = loadOVCategories();
        auto texts = OVTextServices::shared();
        std::map<std::string, int32_t> positionsByParent;
        int32_t topLevelPosition = 0;
        for (const OVCategory& record : ovCategories_) {
            auto category = Categories::create();
            category->setPrimaryKey(record.primaryKey);
            category->setImageName(record.imageName);
            // Without a text service the key itself serves as the name.
            category->setName(texts ? texts->localizedStringForKey(record.localizationKey)
                                    : record.localizationKey);
            category->setFlowType(record.isIncome ? Categories::kIncome : Categories::kExpense);
            category->setParentCategoryPrimaryKey(record.parentPrimaryKey);
            // A parent's counter starts at 0 when first used, and the post-increment hands out the
            // old value. For the records A, A1 (child of A), B, A2 (child of A), the indexes are
            // 0, 0, 1, 1.
            category->setIndexNumber(record.parentPrimaryKey.empty()
                                         ? topLevelPosition++
                                         : positionsByParent[record.parentPrimaryKey]++);
            categoriesCache_.push_back(category);
        }
    }
    // The cache holds both flows, and a flow is filtered out of it on each call. The copied
    // vectors share the same category objects, so a change to one is seen by every holder.
    if (flowType == 0) {
        return categoriesCache_;
    }
    std::vector<std::shared_ptr<Categories>> ofFlow;
    for (const auto& category : categoriesCache_) {
        if (category->flowType() == flowType) {
            ofFlow.push_back(category);
        }
    }
    return ofFlow;
}

}  // namespace orv
