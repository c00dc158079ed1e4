#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/core/model/Categories.h"
#include "platform/foundation/Result.h"

namespace orv {

class CategoryLogic;

// The changes of the category tree as a whole, for the category store (CategoryLogic derives
// from it): the default tree of a new profile, the general-category check that runs inside
// every add and edit, the equal category of another profile and the key replacement. Its
// writes belong to the store's change under way (its savepoint and change scope).
class CategoryTree {
public:
    explicit CategoryTree(CategoryLogic& store) : store_(store) {}

    // Replaces the rows by the default tree (journaled at fixed early dates) and the two import
    // categories, in one savepoint.
    fnd::Status fillNewDatabase();
    // The default tree as new categories, income first, each indexed by its position in its
    // flow's list.
    static Categories::List defaultCategoryArray();
    static std::shared_ptr<Categories> newCategory(const std::string& primaryKey,
                                                   const std::string& name,
                                                   const std::string& imageName, int64_t flowType,
                                                   const std::string& parentPrimaryKey,
                                                   int32_t indexNumber, bool needSync);
    // Inserts one default row and its journal entry (dated 1 s after 1970, 2 s when `needSync`).
    fnd::Status addCategory(const std::string& primaryKey, const std::string& name,
                            const std::string& imageName, int64_t flowType,
                            const std::string& parentPrimaryKey, int32_t indexNumber,
                            bool needSync);
    std::shared_ptr<Categories> getIncomeImportCategory();
    std::shared_ptr<Categories> getOutcomeImportCategory();
    // A category with a child row and its own plan line or transaction becomes the general
    // subcategory of a new parent carrying its old values.
    fnd::Status checkForGeneralCategory(const std::shared_ptr<Categories>& category);
    // The local category equal to the given one (name, note, flow, hidden, icon; the parent's too).
    std::shared_ptr<Categories> getCategoryByCategory(const std::shared_ptr<Categories>& category);
    // Gives the category another key everywhere (split lines, children, plan lines, keywords,
    // journal) in one savepoint; objects in memory keep the old key until reloaded.
    fnd::Status replaceCategory(const std::string& oldKey, const std::string& newKey);

private:
    fnd::Status splitOffGeneralCategory(const std::shared_ptr<Categories>& category);

    CategoryLogic& store_;
};

}  // namespace orv
