#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/IndexPath.h"

namespace ui {

// What the platform raises for a misuse it cannot go on from: a batch
// update whose counts do not add up, a cell asked for an identifier nobody
// registered, a data source that gave no cell. Nothing is changed when it
// is thrown; like the platform's, it is a programming error and is not
// meant to be caught by screens.
class InternalInconsistencyError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The changes of one batch update of a table or collection view, checked
// against the counts before and after and turned into a mapping from old
// index paths to new ones. As on the platform, deletions and reloads name
// old positions, insertions new ones, and a move an old position and a new
// one, whatever order they were made in; a reloaded row or section keeps
// its place but gets a new cell.
class BatchUpdate {
public:
    // How the view names itself and its rows in messages ("table view" and
    // "row", or "collection view" and "item").
    struct Wording {
        std::string view;
        std::string row;
    };

    void deleteSections(const IndexSet& sections);
    void insertSections(const IndexSet& sections);
    void reloadSections(const IndexSet& sections);
    void moveSection(int64_t from, int64_t to);
    void deleteRows(const std::vector<IndexPath>& paths);
    void insertRows(const std::vector<IndexPath>& paths);
    void reloadRows(const std::vector<IndexPath>& paths);
    void moveRow(const IndexPath& from, const IndexPath& to);
    bool empty() const;

    // Checks the changes against the rows per section before and after;
    // throws InternalInconsistencyError, in the platform's words, when an
    // index is out of range or a count does not add up. Afterwards the
    // mappings below answer.
    void resolve(const std::vector<int64_t>& rowsBefore, const std::vector<int64_t>& rowsAfter,
                 const Wording& wording);

    // Where an old section / row is after the update; none when it was
    // deleted (a row also when its section was deleted or reloaded).
    std::optional<int64_t> newSection(int64_t oldSection) const;
    std::optional<IndexPath> newIndexPath(const IndexPath& oldPath) const;
    // Whether the row (old position) or section gets a new cell or view.
    bool isReloaded(const IndexPath& oldPath) const;
    bool isSectionReloaded(int64_t oldSection) const;

private:
    // The new order of `oldCount` survivors among `newCount` places, with
    // the places in `taken` kept for insertions and moves: old index → new.
    static std::map<int64_t, int64_t> placeSurvivors(int64_t oldCount, int64_t newCount,
                                                     const std::set<int64_t>& gone,
                                                     const std::set<int64_t>& taken);

    IndexSet deletedSections_;
    IndexSet insertedSections_;
    IndexSet reloadedSections_;
    std::vector<std::pair<int64_t, int64_t>> movedSections_;
    std::set<IndexPath> deletedRows_;
    std::set<IndexPath> insertedRows_;
    std::set<IndexPath> reloadedRows_;
    std::vector<std::pair<IndexPath, IndexPath>> movedRows_;

    std::map<int64_t, int64_t> sectionMap_;
    std::map<IndexPath, IndexPath> rowMap_;
};

}  // namespace ui
