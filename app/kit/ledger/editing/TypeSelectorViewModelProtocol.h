#pragma once

#include <optional>
#include <string>

#include "app/kit/ledger/editing/TypeSelectorItem.h"
#include "platform/ui/IndexPath.h"

namespace orv {

// What the type selector's title view asks of its list.
class TypeSelectorViewModelProtocol {
public:
    virtual ~TypeSelectorViewModelProtocol() = default;

    virtual int64_t numberOfRowsInSection(int64_t section) const = 0;
    // The row's title.
    virtual std::string itemAtIndexPath(const ui::IndexPath& path) const = 0;
    virtual TypeSelectorItem itemTypeAtIndexPath(const ui::IndexPath& path) const = 0;
    // A check mark on the row.
    virtual bool hasAccessoryMarkForRowAtIndexPath(const ui::IndexPath& path) const = 0;
    // A picture replacing the check mark, or none.
    virtual std::optional<std::string> customAccessoryImageNameForRowAtIndexPath(
        const ui::IndexPath& path) const = 0;
    // A "NewTitle" badge on the row.
    virtual bool hasNewMarkForRowAtIndexPath(const ui::IndexPath& path) const = 0;
    // A down arrow at the row's start.
    virtual bool hasArrowDownForRowAtIndexPath(const ui::IndexPath& path) const = 0;
    virtual bool isItemEnabledRowAtIndexPath(const ui::IndexPath& path) const = 0;
    virtual void didSelectRowAtIndexPath(const ui::IndexPath& path) = 0;
    // The list was closed from the title.
    virtual void itemsListHidden() = 0;
    // Whether the title offers the list at all.
    virtual bool canSelectOtherItem() const = 0;
    // The view has taken the model.
    virtual void viewInitialized() = 0;
};

}  // namespace orv
