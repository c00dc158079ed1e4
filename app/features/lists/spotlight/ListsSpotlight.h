#pragma once

namespace orv {

// Start-up of the search indexing: the open profile's database cancels the full pass when it
// closes, and the badges learn whether the device has a search index. The shell's launch makes
// the shared SearchDataSource (through its search-index hook, wired by the program).
class ListsSpotlight {
public:
    static void registerServices();
};

}  // namespace orv
