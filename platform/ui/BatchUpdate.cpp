/*
 * Works out where the sections and rows of a list end up after a group of changes. The recording
 * methods only collect indexes; resolve then checks them against the row counts before and after,
 * and fills sectionMap_ and rowMap_, which newSection and newIndexPath read. Deletes, reloads and
 * the sources of moves use indexes from before the update; inserts and the targets of moves use
 * indexes from after it. Record first, then resolve, then ask for new places.
 */
#include "platform/ui/BatchUpdate.h"

#include <algorithm>

namespace ui {
namespace {

std::string str(int64_t value) {
    return std::to_string(value);
}

// Ends resolve by throwing, so the code after a failed check can rely on the condition having
// held.
[[noreturn]] void refuse(const std::string& message) {
    throw InternalInconsistencyError(message);
}

}  // namespace

// Kept in a set, so deleting the same section twice counts once when resolve compares the totals.
// The other index lists work alike; moves are kept as pairs.
void BatchUpdate::deleteSections(const IndexSet& sections) {
    deletedSections_.insert(sections.begin(), sections.end());
}

void BatchUpdate::insertSections(const IndexSet& sections) {
    insertedSections_.insert(sections.begin(), sections.end());
}

void BatchUpdate::reloadSections(const IndexSet& sections) {
    reloadedSections_.insert(sections.begin(), sections.end());
}

void BatchUpdate::moveSection(int64_t from, int64_t to) {
    movedSections_.emplace_back(from, to);
}

void BatchUpdate::deleteRows(const std::vector<IndexPath>& paths) {
    deletedRows_.insert(paths.begin(), paths.end());
}

void BatchUpdate::insertRows(const std::vector<IndexPath>& paths) {
    insertedRows_.insert(paths.begin(), paths.end());
}

void BatchUpdate::reloadRows(const std::vector<IndexPath>& paths) {
    reloadedRows_.insert(paths.begin(), paths.end());
}

void BatchUpdate::moveRow(const IndexPath& from, const IndexPath& to) {
    movedRows_.emplace_back(from, to);
}

// Looks at what was recorded, not at the maps, so it can be asked before resolve.
bool BatchUpdate::empty() const {
    return deletedSections_.empty() && insertedSections_.empty() && reloadedSections_.empty() &&
           movedSections_.empty() && deletedRows_.empty() && insertedRows_.empty() &&
           reloadedRows_.empty() && movedRows_.empty();
}

// Gives the old indexes that stay the free new indexes in rising order, so they keep their order
// among themselves. With 5 before and 5 after, 1 gone and 0 taken, the result is 0 to 1, 2 to 2, 3
// to 3 and 4 to 4. Serves sections and the rows of one section alike.
std::map<int64_t, int64_t> BatchUpdate::placeSurvivors(int64_t oldCount, int64_t newCount,
                                                       const std::set<int64_t>& gone,
                                                       const std::set<int64_t>& taken) {
    std::map<int64_t, int64_t> placed;
    int64_t next = 0;
    for (int64_t old = 0; old < oldCount; ++old) {
        if (gone.count(old) != 0) {
            continue;
        }
        // Skips places already given to inserted or moved items.
        while (next < newCount && taken.count(next) != 0) {
            ++next;
        }
        // No free place is left, so the remaining old indexes get no entry.
        if (next >= newCount) {
            break;
        }
        placed[old] = next++;
    }
    return placed;
}

// Goes from sections to rows because the row part needs the finished section map. Ranges are
// checked before counts, so a wrong index is reported as such and not as a wrong total. The
// lengths of the two vectors are the section counts; `wording` supplies the nouns for the
// messages.
void BatchUpdate::resolve(const std::vector<int64_t>& rowsBefore,
                          const std::vector<int64_t>& rowsAfter, const Wording& wording) {
    const auto oldCount = static_cast<int64_t>(rowsBefore.size());
    const auto newCount = static_cast<int64_t>(rowsAfter.size());
    const std::string& row = wording.row;

    // Sections.
    for (int64_t s : deletedSections_) {
        if (s < 0 || s >= oldCount) {
            refuse("attempt to delete section " + str(s) + ", but there are only " + str(oldCount) +
                   " sections before the update");
        }
    }
    for (int64_t s : reloadedSections_) {
        if (s < 0 || s >= oldCount) {
            refuse("attempt to reload section " + str(s) + ", but there are only " + str(oldCount) +
                   " sections before the update");
        }
    }
    // An inserted section is named by its place after the update, so its limit is the new count,
    // unlike the two loops above.
    for (int64_t s : insertedSections_) {
        if (s < 0 || s >= newCount) {
            refuse("attempt to insert section " + str(s) + " but there are only " + str(newCount) +
                   " sections after the update");
        }
    }
    // Copies, because moved sections join them for the placing below, while the count check and
    // its message must see only real deletes and inserts.
    std::set<int64_t> goneSections = deletedSections_;
    std::set<int64_t> takenSections = insertedSections_;
    for (const auto& [from, to] : movedSections_) {
        if (from < 0 || from >= oldCount || to < 0 || to >= newCount) {
            refuse("attempt to move section " + str(from) + " to section " + str(to) +
                   ", but there are only " + str(oldCount) + " sections before the update and " +
                   str(newCount) + " after it");
        }
        goneSections.insert(from);
        takenSections.insert(to);
    }
    // Moves and reloads are left out, as they do not change the number of sections. With 3 before,
    // 1 deleted and 2 inserted, there must be 4 after.
    const int64_t expectedSections = oldCount - static_cast<int64_t>(deletedSections_.size()) +
                                     static_cast<int64_t>(insertedSections_.size());
    if (newCount != expectedSections) {
        refuse(
            "Invalid update: invalid number of sections. The number of sections contained in "
            "the " +
            wording.view + " after the update (" + str(newCount) +
            ") must be equal to the number of sections contained in the " + wording.view +
            " before the update (" + str(oldCount) +
            "), plus or minus the number of sections inserted or deleted (" +
            str(static_cast<int64_t>(insertedSections_.size())) + " inserted, " +
            str(static_cast<int64_t>(deletedSections_.size())) + " deleted).");
    }
    sectionMap_ = placeSurvivors(oldCount, newCount, goneSections, takenSections);
    // Moved sections were held back from the placing, so their entries are added here. Moving
    // section 0 to 2 among three first gives 1 to 0 and 2 to 1, then 0 to 2.
    for (const auto& [from, to] : movedSections_) {
        sectionMap_[from] = to;
    }

    // Rows: every index inside its section, before or after.
    for (const auto& path : deletedRows_) {
        if (path.section < 0 || path.section >= oldCount) {
            refuse("attempt to delete " + row + " " + str(path.row) + " from section " +
                   str(path.section) + ", but there are only " + str(oldCount) +
                   " sections before the update");
        }
        // Indexes rowsBefore by section, which the test above has just shown to be in range. Keep
        // the two in this order.
        if (path.row < 0 || path.row >= rowsBefore[static_cast<size_t>(path.section)]) {
            refuse("attempt to delete " + row + " " + str(path.row) + " from section " +
                   str(path.section) + " which only contains " +
                   str(rowsBefore[static_cast<size_t>(path.section)]) + " " + row +
                   "s before the update");
        }
    }
    for (const auto& path : reloadedRows_) {
        // The order of the conditions matters: the lookup in rowsBefore is reached only when the
        // section is valid.
        if (path.section < 0 || path.section >= oldCount || path.row < 0 ||
            path.row >= rowsBefore[static_cast<size_t>(path.section)]) {
            refuse("attempt to reload " + row + " " + str(path.row) + " in section " +
                   str(path.section) + ", which is not there before the update");
        }
    }
    for (const auto& path : insertedRows_) {
        if (path.section < 0 || path.section >= newCount) {
            refuse("attempt to insert " + row + " " + str(path.row) + " into section " +
                   str(path.section) + ", but there are only " + str(newCount) +
                   " sections after the update");
        }
        // Measured against the rows after the update, since an inserted row is named by its final
        // place.
        if (path.row < 0 || path.row >= rowsAfter[static_cast<size_t>(path.section)]) {
            refuse("attempt to insert " + row + " " + str(path.row) + " into section " +
                   str(path.section) + ", but there are only " +
                   str(rowsAfter[static_cast<size_t>(path.section)]) + " " + row + "s in section " +
                   str(path.section) + " after the update");
        }
    }
    for (const auto& [from, to] : movedRows_) {
        const bool fromOk = from.section >= 0 && from.section < oldCount && from.row >= 0 &&
                            from.row < rowsBefore[static_cast<size_t>(from.section)];
        const bool toOk = to.section >= 0 && to.section < newCount && to.row >= 0 &&
                          to.row < rowsAfter[static_cast<size_t>(to.section)];
        // By now the two sets hold moved sections as well. A row therefore cannot be moved out of
        // a section that is deleted or moved itself, nor into one that is inserted or the target
        // of a section move.
        if (!fromOk || !toOk || goneSections.count(from.section) != 0 ||
            takenSections.count(to.section) != 0) {
            refuse("attempt to move index path " + from.description() + " to index path " +
                   to.description() + ", which is not a valid move");
        }
    }

    // Counts of the sections that stay, and where their rows go.
    rowMap_.clear();
    // Visits only sections that exist on both sides. Deleted and inserted ones have no pair of
    // counts to compare.
    for (const auto& [oldSection, newSection] : sectionMap_) {
        // The counts of a reloaded section may differ freely, and its rows get no place here. The
        // section itself keeps its entry in sectionMap_.
        if (reloadedSections_.count(oldSection) != 0) {
            continue;  // every row is new
        }
        const int64_t before = rowsBefore[static_cast<size_t>(oldSection)];
        const int64_t after = rowsAfter[static_cast<size_t>(newSection)];
        // The sets say which indexes placeSurvivors must leave out; the counters beside them feed
        // the sum and the message, which names each kind of change separately.
        std::set<int64_t> gone;
        std::set<int64_t> taken;
        int64_t deleted = 0;
        int64_t inserted = 0;
        int64_t movedOut = 0;
        int64_t movedIn = 0;
        // Deletes are matched by the old section index and the inserts below by the new one. The
        // two differ as soon as a section before this one comes or goes.
        for (const auto& path : deletedRows_) {
            if (path.section == oldSection) {
                gone.insert(path.row);
                ++deleted;
            }
        }
        for (const auto& path : insertedRows_) {
            if (path.section == newSection) {
                taken.insert(path.row);
                ++inserted;
            }
        }
        // A move inside one section counts as both out and in, so it leaves the total unchanged
        // while still freeing one index and taking another.
        for (const auto& [from, to] : movedRows_) {
            if (from.section == oldSection) {
                gone.insert(from.row);
                ++movedOut;
            }
            if (to.section == newSection) {
                taken.insert(to.row);
                ++movedIn;
            }
        }
        // With 5 rows before, 1 deleted, 2 inserted and 1 moved in, there must be 5 - 1 - 0 + 2 +
        // 1 = 7 after. Reloaded rows do not count.
        if (after != before - deleted - movedOut + inserted + movedIn) {
            refuse("Invalid update: invalid number of " + row + "s in section " + str(newSection) +
                   ". The number of " + row +
                   "s contained in an existing section after the update (" + str(after) +
                   ") must be equal to the number of " + row +
                   "s contained in that section before the update (" + str(before) +
                   "), plus or minus the number of " + row +
                   "s inserted or deleted from that section (" + str(inserted) + " inserted, " +
                   str(deleted) + " deleted) and plus or minus the number of " + row +
                   "s moved into or out of that section (" + str(movedIn) + " moved in, " +
                   str(movedOut) + " moved out).");
        }
        for (const auto& [oldRow, newRow] : placeSurvivors(before, after, gone, taken)) {
            rowMap_[IndexPath{oldSection, oldRow}] = IndexPath{newSection, newRow};
        }
    }
    // Moved rows were held back as gone, so their explicit targets are entered last. This also
    // covers a row moved out of a reloaded section, which the loop above skipped.
    for (const auto& [from, to] : movedRows_) {
        rowMap_[from] = to;
    }
}

// Gives nothing for a deleted section or an index that was not there before. The answer comes from
// the last resolve.
std::optional<int64_t> BatchUpdate::newSection(int64_t oldSection) const {
    auto found = sectionMap_.find(oldSection);
    if (found == sectionMap_.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Gives nothing for deleted rows, for rows of deleted sections, and for rows of reloaded sections
// unless they were moved one by one. A row reloaded on its own keeps a new place, because
// reloading does not mark it as gone.
std::optional<IndexPath> BatchUpdate::newIndexPath(const IndexPath& oldPath) const {
    auto found = rowMap_.find(oldPath);
    if (found == rowMap_.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Takes the index from before the update. A row counts as reloaded when it was named itself or
// when its whole section was; only in the first case does newIndexPath normally still find a place
// for it.
bool BatchUpdate::isReloaded(const IndexPath& oldPath) const {
    return reloadedRows_.count(oldPath) != 0 || reloadedSections_.count(oldPath.section) != 0;
}

bool BatchUpdate::isSectionReloaded(int64_t oldSection) const {
    return reloadedSections_.count(oldSection) != 0;
}

}  // namespace ui
