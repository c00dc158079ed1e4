#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

// Where the next page of the change journal starts, for a reader that skips its own entries:
// - without a row id: the entries whose source id is not `sourceID` and whose date, in whole
//   seconds, is later than `systemDate`;
// - with a row id: the entries whose source id is not `sourceID` and whose whole-second date is
//   not earlier than `systemDate`, except those of exactly that second whose row id is at most
//   `rowid`.
// Entries come in order of date, then row id. The string form ("source:seconds[:rowid]") is how
// the cloud engine stores the mark per profile.
class SyncItemsPageIdentifier {
public:
    SyncItemsPageIdentifier(std::string sourceID, int64_t systemDate);
    SyncItemsPageIdentifier(std::string sourceID, int64_t systemDate, int64_t rowid);

    // The mark of a string form: split at ":", the source id, then the seconds and the row id
    // read as leading decimal digits (0 when none). None for fewer than two parts; parts after
    // the third are ignored.
    static std::optional<SyncItemsPageIdentifier> initWithStringRepresentation(
        std::string_view text);

    const std::string& sourceID() const { return sourceID_; }
    int64_t systemDate() const { return systemDate_; }
    const std::optional<int64_t>& rowid() const { return rowid_; }

    // "source:seconds", or "source:seconds:rowid" with a row id.
    std::string stringRepresentation() const;

    bool operator==(const SyncItemsPageIdentifier&) const = default;

private:
    std::string sourceID_;
    int64_t systemDate_ = 0;
    std::optional<int64_t> rowid_;
};

}  // namespace orv
