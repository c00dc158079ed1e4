#pragma once

// The contract of the newer table screens: a table is a list of section
// view models, each holding row view models, and one cell class renders
// each row kind. Reuse identifiers and layout names are unqualified class
// names, so a screen registers a cell's layout under its row view model's
// identifier:
//
//     table.registerCellLayout(classNib<GeneralTableCellView>(),
//                              classReuseIdentifier<GeneralTableCellViewModel>());

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/foundation/ClassRegistry.h"

namespace orv {

// The reuse identifier of class T: its name without namespaces.
template <typename T>
std::string classReuseIdentifier() {
    return fnd::demangledTypeName(typeid(T));
}

// The layout that lays out a view of class T: the one named after the class.
template <typename T>
std::string classNib() {
    return fnd::demangledTypeName(typeid(T));
}

// Something registered and dequeued by identifier.
class Reusable {
public:
    virtual ~Reusable() = default;
    // The identifier of this object's class (its unqualified class name).
    virtual std::string reuseIdentifier() const { return fnd::demangledTypeName(typeid(*this)); }
};

// Marks a row view model.
class TableCellViewModelProtocol : public virtual Reusable {};
// Marks a section header view model.
class TableSectionHeaderViewModelProtocol : public virtual Reusable {};
// Marks a section footer view model.
class TableSectionFooterViewModelProtocol : public virtual Reusable {};

// One section of a table: its rows in order and an optional header and
// footer.
class TableSectionViewModelProtocol {
public:
    virtual ~TableSectionViewModelProtocol() = default;
    virtual std::vector<std::shared_ptr<TableCellViewModelProtocol>> cellViewModels() const = 0;
    virtual std::shared_ptr<TableSectionHeaderViewModelProtocol> headerViewModel() const = 0;
    virtual std::shared_ptr<TableSectionFooterViewModelProtocol> footerViewModel() const = 0;
};

// A cell that wants to know when it comes on screen and when it leaves.
class DisplayCustomizing {
public:
    virtual ~DisplayCustomizing() = default;
    virtual void willDisplay() = 0;
    virtual void didEndDisplaying() = 0;
};

}  // namespace orv
