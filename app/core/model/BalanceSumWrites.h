#pragma once

namespace orv {

// While one lives on a thread, `Balance::storeComputedSum` on that thread caches each sum in
// the app-wide settings store without writing the store's file; the outermost one writes the
// file once as it ends, if a sum was cached meanwhile. A recount of many accounts stores all
// their sums with one write instead of one write per account.
class BalanceSumWrites {
public:
    BalanceSumWrites();
    ~BalanceSumWrites();
    BalanceSumWrites(const BalanceSumWrites&) = delete;
    BalanceSumWrites& operator=(const BalanceSumWrites&) = delete;
};

}  // namespace orv
