#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace orv::testing {

// What two data folders hold after both instances quit: their profiles matched by key (a
// profile on one side only is a difference), and for each profile on both, every table of the
// journaled classes compared row by row (by primary key) and column by column, the databases
// opened read-only. Columns each device keeps for itself are left out (`localOnlyColumns`).
// A lost journal entry is one a side made itself (source "APP") whose item the other side's
// journal lacks or holds older (`itemsOutsideTheJournal` aside).
class ProfileComparison {
public:
    // A column that differs from device to device by design, with the reason.
    struct LocalColumn {
        const char* table;
        const char* column;
        const char* reason;
    };
    static const std::vector<LocalColumn>& localOnlyColumns();
    // A journal item that no channel carries as a journal record, with the reason: the side
    // that lacks it or holds it older has lost nothing.
    struct ItemOutsideTheJournal {
        const char* table;
        const char* item;
        const char* reason;
    };
    static const std::vector<ItemOutsideTheJournal>& itemsOutsideTheJournal();

    // One row or value that differs: a row on one side only has no column, its side's value
    // "present" and the other's "missing".
    struct Difference {
        std::string profile;
        std::string key;
        std::string column;
        std::string a;
        std::string b;
    };
    struct LostEntry {
        std::string profile;
        // "A" when A made the entry and B lost it, "B" the other way.
        std::string madeBy;
        std::string table;
        std::string item;
        // "missing" or "older".
        std::string how;
    };

    static ProfileComparison compare(const std::filesystem::path& dataA,
                                     const std::filesystem::path& dataB);
    // One profile as two users' devices know it: a member names a shared profile by a key of
    // its own. Compared as compare() compares a profile both sides hold, its findings named by
    // A's key; missing on a side, it is a profile of the other side only. A device attributes
    // the rows of other users alone (their `userId`, and a `users` row of each author), its own
    // user's rows keep it empty: with the user id each side is signed in as, an empty `userId`
    // reads as that side's user, and a side lacks no `users` row of its own user.
    static ProfileComparison compareProfile(const std::filesystem::path& dataA,
                                            const std::string& keyA,
                                            const std::filesystem::path& dataB,
                                            const std::string& keyB,
                                            const std::string& userOfA = {},
                                            const std::string& userOfB = {});

    // Profile keys of one side only.
    std::vector<std::string> profilesOnlyInA;
    std::vector<std::string> profilesOnlyInB;
    // The differences by table.
    std::map<std::string, std::vector<Difference>> differences;
    std::vector<LostEntry> lostEntries;
    // What could not be read (a profile list or database that does not open).
    std::vector<std::string> errors;

    bool equal() const;
    // The whole result, a line a finding, for a failing test's message.
    std::string report() const;

private:
    static void compareProfileInto(ProfileComparison& result, const std::filesystem::path& dataA,
                                   const std::string& keyA, const std::filesystem::path& dataB,
                                   const std::string& keyB, const std::string& userOfA = {},
                                   const std::string& userOfB = {});
};

}  // namespace orv::testing
