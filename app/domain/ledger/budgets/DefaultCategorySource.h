#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace orv {

class Categories;

// Where the default category tree of a new profile comes from. The application's list of
// built-in categories is kept by online banking, which also maps bank categories onto it; it
// registers itself at start-up. Without a source a new profile gets no default categories.
class DefaultCategorySource {
public:
    virtual ~DefaultCategorySource() = default;
    // The default categories of the flow (1 income, 2 expense; 0 both), new and unsaved, in
    // the order of the list.
    virtual std::vector<std::shared_ptr<Categories>> getAllCategoriesWithFlowType(
        int64_t flowType) = 0;

    static std::shared_ptr<DefaultCategorySource> shared();
    static void setShared(std::shared_ptr<DefaultCategorySource> source);
};

}  // namespace orv
