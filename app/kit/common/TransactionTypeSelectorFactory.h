#pragma once

#include <functional>
#include <memory>

namespace ui {
class View;
}

namespace orv {

class TransactionType;

// Makes the transaction-type selector the category screens show as their title
// (the transaction editor registers one at start-up); without it a subcategory
// page shows no selector and the category editor a plain label. `picked` hears
// the type the user picks in it.
class TransactionTypeSelectorFactory {
public:
    using Picked = std::function<void(const std::shared_ptr<TransactionType>& type)>;
    using Make = std::function<std::shared_ptr<ui::View>(
        const std::shared_ptr<TransactionType>& start, Picked picked)>;
    static void set(Make make) { storage() = std::move(make); }
    static const Make& get() { return storage(); }

private:
    static Make& storage() {
        static Make make;
        return make;
    }
};

}  // namespace orv
