#pragma once

#include <cstdint>
#include <string>

namespace orv {

// Links to the application's store pages and to the desktop and Windows
// editions, in the user's store country, and the mail body that recommends
// an edition. Hosts, paths, store identifiers, affiliate and campaign values
// are read from the "OVStoreLinks" dictionary of Info.plist.
class OVStoreLinks {
public:
    // The platform locale's country when the store serves it, else "US".
    static std::string supportediTuneslocaleCode();

    static std::string getOrvaneStoreString();
    // The store's page for writing a review of this application, in the user's store country.
    static std::string getOrvaneWriteReviewString();
    static std::string getMacVersionAdString(bool sale);
    static std::string getMacVersionStoryString();
    static std::string getTellFriendsStoryString();
    static std::string windowsVersionAdLink(bool sale);
    static std::string windowsVersionStoryLink();

    // HTML mail body recommending the desktop edition; `index` picks the
    // campaign (0 About screen, 1 More menu, 2 advertisement, 3 sale
    // advertisement; others count as 0).
    static std::string getOrvaneBodyString(int64_t index);
    // The same for this application; the argument is not used.
    static std::string getOrvaneiOsBodyString(int64_t index);
};

}  // namespace orv
