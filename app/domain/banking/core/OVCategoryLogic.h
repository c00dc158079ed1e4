#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <string>
#include <vector>

#include "app/domain/ledger/budgets/DefaultCategorySource.h"

namespace orv {

class Categories;

// One record of the default-categories file: every key is required.
struct OVCategory {
    std::string primaryKey;
    std::string localizationKey;
    // "iconName"; an empty one is replaced by "482" for income and "455" for expense.
    std::string imageName;
    bool isIncome = false;
    // Empty for a top-level category.
    std::string parentPrimaryKey;
};

// The process-wide reader of the application's default-categories file ("OVCategories.json"
// of the bundle): a JSON array of records with the keys "primaryKey", "localizationKey",
// "iconName", "isIncome" and "parentPrimaryKey". A record that lacks a key or holds one of the
// wrong type makes the whole list empty (and logs); the list is built once per process, so the
// names are in the language of the first call. It is the source of a new profile's default
// category tree (registerAsDefaultCategorySource, at start-up), and the reader of the mapping
// of provider categories to default categories ("categorization.json").
class OVCategoryLogic : public DefaultCategorySource {
public:
    static constexpr const char* kFileNameCategoryOV = "OVCategories";
    static constexpr const char* kFileNameCategory = "categorization";
    static constexpr const char* kIncomeFallbackIcon = "482";
    static constexpr const char* kExpenseFallbackIcon = "455";

    static std::shared_ptr<OVCategoryLogic> shared();
    static void registerAsDefaultCategorySource();

    // Reads the files at `path` and `mappingPath` instead of the bundle's (tests).
    explicit OVCategoryLogic(std::optional<std::filesystem::path> path = std::nullopt,
                             std::optional<std::filesystem::path> mappingPath = std::nullopt);

    // The mapping file ("categorization.json"), read anew at every call: provider category name
    // (Salt Edge or Plaid, compared exactly) to the primary key of a default category. The file
    // is an array of objects with "primaryKey", "saltedgeCategories" and "plaidCategories"; in
    // file order each object's Plaid names and then its Salt Edge names take its key, or lose
    // their entry when the object has no key (a later name wins). A missing file or a root that
    // is not an array answers an empty map silently; a file that cannot be read or parsed
    // answers an empty map and logs.
    std::unordered_map<std::string, std::string> getOnlineCategoriesToCategories() const;

    // The records of the file, in file order; empty when it is missing or any record is bad.
    std::vector<OVCategory> loadOVCategories() const;
    // New unsaved categories of the flow (0 all, 1 income, 2 expense), in file order: the
    // record's key, icon and parent key, the localised name, and as index the position among
    // the records of the same parent (top-level records counted together, of either flow).
    // The same objects are handed out again on later calls.
    std::vector<std::shared_ptr<Categories>> getAllCategoriesWithFlowType(
        int64_t flowType) override;

private:
    std::optional<std::filesystem::path> filePath() const;
    std::optional<std::filesystem::path> mappingFilePath() const;

    std::optional<std::filesystem::path> path_;
    std::optional<std::filesystem::path> mappingPath_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<Categories>> categoriesCache_;
    std::vector<OVCategory> ovCategories_;
};

}  // namespace orv
