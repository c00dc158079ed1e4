#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace orv {

class OVSQLiteConnection;

// Which parked objects have no dependency row left, kept up to date by the store's own object
// and dependency writes so that asking after every merge does not scan every parked object.
//
// The set is exact only while every write to the database is one the store accounted for:
// each of its operations calls begin() before and end() after its writes, and a write it did
// not account for (a statement of a caller's block, another connection's commit) shows as a
// change count or data version other than the last one seen, which empties the set's
// validity. A rolled-back transaction or an operation that cannot tell what it changed calls
// invalidate(). While invalid the store answers from the full query and rebuilds the set.
//
// Used only on the store's database queue.
class OVCResolvedObjects {
public:
    // Checks that nothing wrote since the last end().
    void begin(OVSQLiteConnection& connection);
    // Takes the writes since begin() as accounted for (when still valid).
    void end(OVSQLiteConnection& connection);
    void invalidate();
    bool isValid() const { return valid_; }

    // Call before the full query: the data version it will see (or a later one).
    static int64_t dataVersion(OVSQLiteConnection& connection);
    // The set as the full query found it, `dataVersion` read before the query.
    void rebuild(std::set<std::string> resolved, int64_t dataVersion,
                 OVSQLiteConnection& connection);
    void insert(const std::string& objectUID) { resolved_.insert(objectUID); }
    void erase(const std::string& objectUID) { resolved_.erase(objectUID); }
    const std::set<std::string>& resolved() const { return resolved_; }

private:
    void noteTransaction(OVSQLiteConnection& connection);

    bool valid_ = false;
    int64_t knownChanges_ = -1;
    int64_t knownDataVersion_ = -1;
    // end() ran inside a transaction holding the write lock, after a check of the data version.
    bool knownInWriteTransaction_ = false;
    std::set<std::string> resolved_;
};

}  // namespace orv
