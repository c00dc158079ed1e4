#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace orv {

// A record that is known by a primary key. The model's base record implements it, so that the
// locked array operations below the model can replace and remove records by key without knowing
// the model's classes.
//
// A record is equal (fnd::Object::isEqual) only to itself or to records with the same primary
// key; the lists rely on it when they look a record up by its key instead of comparing it with
// every element.
//
// Lists keep an index of their records by key (OVMutableArray). A record that changes its key
// while it may be in a list says so with primaryKeyDidChange(), after the new key is in place:
// every list then reads its elements' keys again before it trusts its index.
class OVPrimaryKeyed {
public:
    OVPrimaryKeyed() = default;
    // A copy is another record, in no list yet.
    OVPrimaryKeyed(const OVPrimaryKeyed&) {}
    // Assigning may give a listed record another key.
    OVPrimaryKeyed& operator=(const OVPrimaryKeyed&) {
        primaryKeyDidChange();
        return *this;
    }
    virtual ~OVPrimaryKeyed() = default;

    virtual std::string primaryKey() const = 0;

    // How many times a record that had been in a list changed its key, in this process.
    static uint64_t listedKeyChanges() { return listedKeyChanges_.load(); }

    // Called by a list before it reads the record's key for its index: from then on a change
    // of the key is counted.
    void noteListed() const { listed_.store(true); }

protected:
    void primaryKeyDidChange() {
        if (listed_.load()) {
            listedKeyChanges_.fetch_add(1);
        }
    }

private:
    // Set once the record entered a list; never cleared, so a record that left every list still
    // counts its changes (harmless: the lists only read their keys again).
    mutable std::atomic<bool> listed_{false};
    static inline std::atomic<uint64_t> listedKeyChanges_{0};
};

}  // namespace orv
