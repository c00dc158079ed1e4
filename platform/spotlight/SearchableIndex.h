#pragma once

#include <cstdint>
#include <filesystem>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/spotlight/SearchableItem.h"

struct sqlite3;
struct sqlite3_stmt;

namespace fnd {
class DispatchQueue;
}

namespace cs {

// The device's searchable index, kept by us in one private SQLite file of the data folder
// ("Library/Caches/SearchIndex/index.sqlite"): a full-text table over the title, the content
// description and the keywords of every item, with diacritics and case folded away.
//
// Requests (index, delete by identifiers, delete by domains) are queued and written one batch
// at a time on the index's own serial queue: every request waiting when a batch starts goes into
// one SQLite transaction, each request inside it under its own savepoint, so a request that fails
// changes nothing and does not take the others with it. Each completion is then called, in the
// order of the requests, on a second serial queue that stands for the system's; a completion may
// queue further requests. Indexing an identifier that is there replaces its item. An item whose
// expiration date has passed (on fnd::Clock) is never found.
class SearchableIndex : public std::enable_shared_from_this<SearchableIndex> {
public:
    using Completion = std::function<void(const std::optional<fnd::Error>& error)>;

    static constexpr const char* kErrorDomain = "CSIndexErrorDomain";
    // Codes of kErrorDomain: the index file could not be opened or written.
    static constexpr int64_t kIndexErrorCodeUnknown = -1;
    static constexpr int64_t kIndexErrorCodeIndexUnavailable = -1000;

    // Whether the device offers an index (true unless a test or the host scripted otherwise).
    static bool isIndexingAvailable();
    static void setIndexingAvailable(bool available);
    // The index of the current data folder, made on first use (again when the data folder
    // changed); null while indexing is not available.
    static std::shared_ptr<SearchableIndex> defaultSearchableIndex();
    // The path the default index keeps its file at.
    static std::filesystem::path defaultIndexPath();

    // An index on `file` (its folder is made when missing); the file opens on first use.
    static std::shared_ptr<SearchableIndex> create(std::filesystem::path file);
    ~SearchableIndex();
    SearchableIndex(const SearchableIndex&) = delete;
    SearchableIndex& operator=(const SearchableIndex&) = delete;

    const std::filesystem::path& path() const { return path_; }

    void indexSearchableItems(std::vector<SearchableItem> items, Completion completion = {});
    void deleteSearchableItemsWithIdentifiers(std::vector<std::string> identifiers,
                                              Completion completion = {});
    void deleteSearchableItemsWithDomainIdentifiers(std::vector<std::string> domains,
                                                    Completion completion = {});
    void deleteAllSearchableItems(Completion completion = {});

    // The unexpired items whose texts hold every word of `text` as the start of a word, best
    // first. Each word is matched as a literal prefix: no query syntax is read from the text.
    // Sees what was written by the batches done so far (see waitUntilIdle).
    std::vector<SearchableItemMatch> search(const std::string& text);
    // The stored item with that identifier, expired or not.
    std::optional<SearchableItem> itemWithIdentifier(const std::string& identifier);
    // Number of stored items (expired ones included); -1 when the file cannot be read.
    int64_t itemCount();

    // Returns once every request queued so far, and every request their completions queued, is
    // written and its completion has returned. Not from a completion.
    void waitUntilIdle();

    // While set, every request fails with this error and changes nothing.
    void setScriptedFailure(std::optional<fnd::Error> error);

    // The FTS5 query for `text`: each word a quoted prefix term (quotes doubled), joined by
    // spaces; empty when the text has no word.
    static std::string matchExpression(const std::string& text);

private:
    struct Request;
    explicit SearchableIndex(std::filesystem::path file);
    void enqueue(Request request);
    void drain();
    std::optional<fnd::Error> apply(const Request& request);
    std::optional<fnd::Error> openIfNeeded();
    std::optional<fnd::Error> lastError() const;
    // The statement of `sql` (a literal), prepared on first use; under databaseMutex_.
    sqlite3_stmt* prepared(const char* sql);

    const std::filesystem::path path_;
    std::shared_ptr<fnd::DispatchQueue> writeQueue_;
    std::shared_ptr<fnd::DispatchQueue> completionQueue_;

    std::mutex pendingMutex_;
    std::condition_variable idle_;
    std::vector<Request> pending_;
    bool drainScheduled_ = false;
    int64_t inFlight_ = 0;
    std::optional<fnd::Error> scriptedFailure_;

    std::mutex databaseMutex_;
    sqlite3* database_ = nullptr;
    std::map<const char*, sqlite3_stmt*> statements_;
};

}  // namespace cs
