#pragma once

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace orv {

class BaseProvider;

// Journal entries merged in groups: one transaction of the profile's database holds the merges
// of a group, each merge keeping its own savepoint inside it (a merge that fails is taken back
// alone), so a long run of entries writes its rows, its pending marks and its disk syncs once a
// group instead of once an entry. What may happen only once a merge is stored (removing the file
// the entry was read from, telling the user) is queued on the group's transaction with
// `ledger_statements::afterCommit` and waits for the commit of the group that holds it.
//
// A group is used on one thread, the one that merges; the provider's connection stays with that
// thread while a group is open.
class JournalMergeGroup {
public:
    // `groupSize` merges a transaction at most (0: no limit, one transaction until commit()).
    // With a limit the groups grow to it from one merge, doubling: the first entries of a run
    // are stored (and sent) as soon as each is merged, as without a group, and only a long run
    // gathers its merges.
    explicit JournalMergeGroup(size_t groupSize = 0);
    // Commits what is still open.
    ~JournalMergeGroup();
    JournalMergeGroup(const JournalMergeGroup&) = delete;
    JournalMergeGroup& operator=(const JournalMergeGroup&) = delete;

    // Before the merge of an entry of `tableName` on `provider`: opens a transaction when none
    // is open, after committing one of another provider or one another thread waits for. The logics a merge of that table asks for are made first, outside any
    // transaction (the logic registry ranks before the connection lock), so a group is also
    // committed before the first entry of a table new to it. When the database refuses to
    // begin a transaction, the merge runs in its own, as without a group.
    void beforeMerge(const std::shared_ptr<BaseProvider>& provider, const std::string& tableName,
                     const std::string& itemId);
    // After the merge: commits the group once it is full, so what the commit sets off (the
    // entries sent, the observers told) comes before the next entry is looked at.
    void afterMerge();
    // Commits the open group (work queued with `ledger_statements::afterCommit` while it was
    // open runs then, or is dropped when the commit fails); false when the database refused the
    // commit (nothing of the group is stored: the group's records leave the provider's cache and
    // the lists of their logics are read again, so memory shows the rows as they are). True when
    // none was open.
    bool commit();
    // Whether a commit of this group has failed since it was made.
    bool failed() const { return failed_; }

private:
    size_t groupSize_;
    // The size of the group open now (of the next one while none is open).
    size_t limit_ = 1;
    size_t merged_ = 0;
    std::shared_ptr<BaseProvider> provider_;
    // The provider whose logics were made for the tables in `tables_`.
    std::shared_ptr<BaseProvider> logicsOf_;
    std::set<std::string> tables_;
    // The tables and item ids merged in the open group.
    std::set<std::string> groupTables_;
    std::vector<std::string> groupItems_;
    bool failed_ = false;
};

}  // namespace orv
