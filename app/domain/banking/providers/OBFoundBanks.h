#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "app/domain/banking/core/OBBank.h"

namespace orv {

// The banks a search found, in order, held without a reference count a bank: each is a place
// in a list of banks that the result keeps alive (a search index's list, or a list handed over
// whole). Handing thousands of found banks from the search to the rows of a screen then costs
// a pointer a bank, not a shared count touched in each bank's control block on every copy and
// again on every release.
//
// A place may hold no bank when a list handed over whole held none there (`removeEmpty` drops
// them). A value type: copies share the lists.
class OBFoundBanks {
public:
    using BankPtr = std::shared_ptr<banking::OBBank>;
    using BankList = std::vector<BankPtr>;
    using Places = std::vector<const BankPtr*>;

    OBFoundBanks() = default;

    // The banks of `banks`, in order, the list itself kept.
    static OBFoundBanks holding(BankList banks) {
        auto owned = std::make_shared<const BankList>(std::move(banks));
        Places places;
        places.reserve(owned->size());
        for (const auto& bank : *owned) {
            places.push_back(&bank);
        }
        OBFoundBanks found;
        found.append(std::move(owned), std::move(places));
        return found;
    }

    // Places in a list that `owner` keeps alive and unchanged, after the banks already found.
    void append(std::shared_ptr<const void> owner, Places places) {
        if (places.empty()) {
            return;
        }
        owners_.push_back(std::move(owner));
        if (places_.empty()) {
            places_ = std::move(places);
        } else {
            places_.insert(places_.end(), places.begin(), places.end());
        }
    }
    void append(OBFoundBanks other) {
        for (auto& owner : other.owners_) {
            owners_.push_back(std::move(owner));
        }
        if (places_.empty()) {
            places_ = std::move(other.places_);
        } else {
            places_.insert(places_.end(), other.places_.begin(), other.places_.end());
        }
    }
    // Leaves out the places that hold no bank.
    void removeEmpty() {
        std::erase_if(places_, [](const BankPtr* place) { return !*place; });
    }

    size_t size() const { return places_.size(); }
    bool empty() const { return places_.empty(); }
    // The bank at `index` (< size), shared from its list.
    const BankPtr& bank(size_t index) const { return *places_[index]; }
    // The bank at `index` (< size) itself, without taking a share; null when the place is empty.
    banking::OBBank* get(size_t index) const { return places_[index]->get(); }
    const Places& places() const { return places_; }
    // The banks as a list of their own (a share of each taken).
    BankList banks() const {
        BankList list;
        list.reserve(places_.size());
        for (const BankPtr* place : places_) {
            list.push_back(*place);
        }
        return list;
    }

private:
    std::vector<std::shared_ptr<const void>> owners_;
    Places places_;
};

}  // namespace orv
