/*
 * Keeps searchable items in a SQLite file, with an FTS5 table for their words. Writes are queued
 * as requests and drained on one serial queue, a transaction a batch, and completions are called
 * on a second one; searches and look-ups run on the caller's thread. `pendingMutex_` guards the
 * queue, the in-flight count and the scripted failure, `databaseMutex_` the connection and its
 * statements, and the two are not held together. The file is opened on first use. A search sees a
 * write once its batch is committed, so a caller that depends on it waits for the completion or
 * for `waitUntilIdle`.
 */
#include "platform/spotlight/SearchableIndex.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"

namespace cs {

namespace {

// Keywords are kept in one column, joined by the unit separator, which no keyword holds.
constexpr char kKeywordSeparator = '\x1f';
// Requests written in one transaction at most; a longer queue is written in several.
constexpr size_t kBatchLimit = 512;

// Turning this off makes defaultSearchableIndex return null; an index already handed out goes on
// working.
std::atomic<bool> indexingAvailable{true};

// The index can always be rebuilt from the ledger: a write-ahead log without a sync per commit
// keeps the batches cheap, and a crash loses at most the last batches, never the file.
const char* const kSchema =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=NORMAL;"
    "CREATE TABLE IF NOT EXISTS items("
    " id INTEGER PRIMARY KEY,"
    " identifier TEXT NOT NULL UNIQUE,"
    " domain TEXT NOT NULL,"
    " expiration REAL NOT NULL,"
    " contentType TEXT NOT NULL,"
    " title TEXT NOT NULL,"
    " description TEXT NOT NULL,"
    " keywords TEXT NOT NULL,"
    " thumbnail BLOB);"
    "CREATE INDEX IF NOT EXISTS items_domain ON items(domain);"
    "CREATE VIRTUAL TABLE IF NOT EXISTS items_text USING fts5("
    " title, description, keywords, tokenize='unicode61 remove_diacritics 2');";

// Called with the unit separator for the `items` column, which splitKeywords can take apart again,
// and with a space for the full-text table, where the keywords are just words to match.
std::string joinKeywords(const std::vector<std::string>& keywords, char separator) {
    std::string joined;
    for (const auto& keyword : keywords) {
        if (!joined.empty()) {
            joined += separator;
        }
        joined += keyword;
    }
    return joined;
}

// An empty string gives no keywords, not one empty keyword, so an item without keywords comes back
// as it was stored.
std::vector<std::string> splitKeywords(const std::string& joined) {
    std::vector<std::string> keywords;
    if (joined.empty()) {
        return keywords;
    }
    size_t start = 0;
    while (true) {
        const size_t end = joined.find(kKeywordSeparator, start);
        // The last keyword has no separator after it, and `substr` with npos then takes the rest.
        // For "a", separator, "b" the first pass takes "a" and moves `start` to 2, the second
        // takes "b" and returns.
        keywords.push_back(joined.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) {
            return keywords;
        }
        start = end + 1;
    }
}

// Compares with ASCII characters alone, whatever the locale. The bytes of a multi-byte UTF-8
// character are not among them, so a term is not cut inside a character.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// One use of a statement prepared once per connection (SearchableIndex::prepared), reset and
// unbound when the use ends.
class Statement {
public:
    // Borrows the statement, which the index finalizes in its destructor. It is null when
    // preparation failed, so callers test the object before relying on it.
    explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
    ~Statement() {
        if (statement_) {
            sqlite3_reset(statement_);
            // A reset keeps the bound values. Without this line an item that has no thumbnail
            // would be stored with the one bound for the item before it.
            sqlite3_clear_bindings(statement_);
        }
    }
    // A copy would reset the shared statement when it went away, while the other was still
    // stepping through it.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return statement_ != nullptr; }
    sqlite3_stmt* get() const { return statement_; }
    void bind(int index, const std::string& text) {
        // SQLITE_TRANSIENT has SQLite copy the text at once, which is needed for temporaries such
        // as the result of joinKeywords.
        sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    void bind(int index, double value) { sqlite3_bind_double(statement_, index, value); }
    void bind(int index, int64_t value) { sqlite3_bind_int64(statement_, index, value); }
    int step() { return sqlite3_step(statement_); }
    std::string text(int column) const {
        // Asked for before the byte count, so that the count is that of the UTF-8 form. A NULL
        // column reads as an empty string.
        const auto* bytes = sqlite3_column_text(statement_, column);
        return bytes ? std::string(reinterpret_cast<const char*>(bytes),
                                   static_cast<size_t>(sqlite3_column_bytes(statement_, column)))
                     : std::string();
    }

private:
    sqlite3_stmt* statement_ = nullptr;
};

}  // namespace

// One queued write. Index uses `items`, the deletions by identifier and by domain use `names`, and
// DeleteAll uses neither.
struct SearchableIndex::Request {
    enum class Kind { Index, DeleteIdentifiers, DeleteDomains, DeleteAll };
    Kind kind = Kind::Index;
    std::vector<SearchableItem> items;
    std::vector<std::string> names;
    Completion completion;
};

bool SearchableIndex::isIndexingAvailable() { return indexingAvailable.load(); }

void SearchableIndex::setIndexingAvailable(bool available) { indexingAvailable.store(available); }

std::filesystem::path SearchableIndex::defaultIndexPath() {
    return fnd::Sandbox::caches() / "SearchIndex" / "index.sqlite";
}

std::shared_ptr<SearchableIndex> SearchableIndex::defaultSearchableIndex() {
    if (!isIndexingAvailable()) {
        return nullptr;
    }
    static std::mutex mutex;
    static std::shared_ptr<SearchableIndex> index;
    std::lock_guard lock(mutex);
    const auto path = defaultIndexPath();
    // The default path is worked out on each call, so a changed caches folder gives a new index.
    // The old one lives on while a caller or a queued task still holds it.
    if (!index || index->path() != path) {
        index = create(path);
    }
    return index;
}

// The object has to be owned by a shared_ptr, because enqueue and drain call shared_from_this,
// which throws without one.
std::shared_ptr<SearchableIndex> SearchableIndex::create(std::filesystem::path file) {
    return std::shared_ptr<SearchableIndex>(new SearchableIndex(std::move(file)));
}

// Touches no file; that waits for openIfNeeded. With two queues, a slow completion does not hold
// up the writing.
SearchableIndex::SearchableIndex(std::filesystem::path file)
    : path_(std::move(file)),
      writeQueue_(fnd::DispatchQueue::makeSerial("cs.searchable-index.write")),
      completionQueue_(fnd::DispatchQueue::makeSerial("cs.searchable-index.system")) {}

SearchableIndex::~SearchableIndex() {
    // Queued work holds the index alive, so nothing runs on it any more.
    for (auto& [sql, statement] : statements_) {
        // Statements go before the connection, since sqlite3_close refuses to close one that still
        // has unfinalized statements. Finalizing a null entry, left by a failed preparation, does
        // nothing.
        sqlite3_finalize(statement);
    }
    if (database_) {
        sqlite3_close(database_);
    }
}

// Returns before anything is written; the outcome goes to `completion`. The items of one call form
// one request and are stored together or not at all.
void SearchableIndex::indexSearchableItems(std::vector<SearchableItem> items,
                                           Completion completion) {
    Request request;
    request.kind = Request::Kind::Index;
    request.items = std::move(items);
    request.completion = std::move(completion);
    enqueue(std::move(request));
}

void SearchableIndex::deleteSearchableItemsWithIdentifiers(std::vector<std::string> identifiers,
                                                           Completion completion) {
    Request request;
    request.kind = Request::Kind::DeleteIdentifiers;
    request.names = std::move(identifiers);
    request.completion = std::move(completion);
    enqueue(std::move(request));
}

void SearchableIndex::deleteSearchableItemsWithDomainIdentifiers(std::vector<std::string> domains,
                                                                 Completion completion) {
    Request request;
    request.kind = Request::Kind::DeleteDomains;
    request.names = std::move(domains);
    request.completion = std::move(completion);
    enqueue(std::move(request));
}

// Takes its place in the same queue as other writes, so it removes what was queued before it and
// leaves what is queued after it.
void SearchableIndex::deleteAllSearchableItems(Completion completion) {
    Request request;
    request.kind = Request::Kind::DeleteAll;
    request.completion = std::move(completion);
    enqueue(std::move(request));
}

// Read when a batch is taken, so it also hits requests that are already waiting. It stays in force
// for later batches until it is set to nullopt.
void SearchableIndex::setScriptedFailure(std::optional<fnd::Error> error) {
    std::lock_guard lock(pendingMutex_);
    scriptedFailure_ = std::move(error);
}

void SearchableIndex::enqueue(Request request) {
    std::lock_guard lock(pendingMutex_);
    pending_.push_back(std::move(request));
    // Counts from here until the request's completion has returned, which is what waitUntilIdle
    // waits for.
    ++inFlight_;
    // A drain that is already scheduled will pick this request up as well, so a burst of calls
    // shares a task and a transaction instead of paying for one each.
    if (drainScheduled_) {
        return;
    }
    drainScheduled_ = true;
    // The queued task keeps the index alive until its batch is written.
    auto self = shared_from_this();
    writeQueue_->async([self] { self->drain(); });
}


// Works in three steps: takes a batch under `pendingMutex_`, writes it under `databaseMutex_`,
// then hands the results to the completion queue. Since the first lock is released before the
// writing starts, callers can go on queueing during a slow write.
void SearchableIndex::drain() {
    std::vector<Request> batch;
    std::optional<fnd::Error> scripted;
    {
        std::lock_guard lock(pendingMutex_);
        // With 1200 requests waiting, successive drains take 512, 512 and 176.
        const size_t count = std::min(pending_.size(), kBatchLimit);
        batch.assign(std::make_move_iterator(pending_.begin()),
                     std::make_move_iterator(pending_.begin() + static_cast<long>(count)));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(count));
        scripted = scriptedFailure_;
        // The flag is cleared under the same lock that saw the queue empty. Otherwise a request
        // added in between would find it still set and schedule nothing, and would sit there until
        // another call came.
        if (pending_.empty()) {
            drainScheduled_ = false;
        } else {
            auto self = shared_from_this();
            // Queued before this batch is written, yet it cannot overtake it: the write queue is
            // serial, so the next drain starts after this one returns.
            writeQueue_->async([self] { self->drain(); });
        }
    }

    std::vector<std::optional<fnd::Error>> results(batch.size());
    {
        std::lock_guard lock(databaseMutex_);
        // A scripted failure takes precedence and the file is not even opened.
        std::optional<fnd::Error> failure = scripted ? scripted : openIfNeeded();
        bool inTransaction = false;
        if (!failure) {
            // IMMEDIATE takes the write lock now, so waiting for another connection happens here
            // and not in the middle of the batch.
            inTransaction = sqlite3_exec(database_, "BEGIN IMMEDIATE", nullptr, nullptr,
                                         nullptr) == SQLITE_OK;
            if (!inTransaction) {
                failure = lastError();
            }
        }
        for (size_t i = 0; i < batch.size(); ++i) {
            if (failure) {
                // `failure` is settled before the loop, so when it is set the whole batch gets the
                // same error and nothing is applied.
                results[i] = failure;
                continue;
            }
            // A savepoint a request keeps failures apart. If the third item of a request fails,
            // its first two are undone as well, while the other requests of the batch are still
            // committed. Each temporary Statement is reset at the end of its line, before the next
            // one runs.
            Statement(prepared("SAVEPOINT request")).step();
            results[i] = apply(batch[i]);
            if (results[i]) {
                Statement(prepared("ROLLBACK TO request")).step();
            }
            // Needed after a rollback too: ROLLBACK TO undoes the changes but leaves the savepoint
            // open, and the next request would then nest inside it.
            Statement(prepared("RELEASE request")).step();
        }
        if (inTransaction && sqlite3_exec(database_, "COMMIT", nullptr, nullptr, nullptr) !=
                                 SQLITE_OK) {
            // Nothing of the batch reached the file: every request of it failed.
            const auto error = lastError();
            // A failed COMMIT can leave the transaction open, and the next BEGIN would then fail.
            // The error is read before this call, which would replace the connection's message.
            sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
            for (auto& result : results) {
                // Overwrites the successes recorded in the loop, as well as any error of a
                // request's own.
                result = error;
            }
        }
    }

    // One task calls the batch's completions in order: a pass writes an item a request, and a
    // task each would cost more than the writing.
    std::vector<std::pair<Completion, std::optional<fnd::Error>>> completions;
    completions.reserve(batch.size());
    for (size_t i = 0; i < batch.size(); ++i) {
        completions.emplace_back(std::move(batch[i].completion), std::move(results[i]));
    }
    auto self = shared_from_this();
    completionQueue_->async([self, completions = std::move(completions)] {
        for (const auto& [completion, error] : completions) {
            if (completion) {
                // Runs with neither mutex held, so a completion may queue more writes or search
                // the index.
                completion(error);
            }
            std::lock_guard lock(self->pendingMutex_);
            // Lowered after the completion has returned, and for requests without one too, so
            // waiters wake when the last callback is over.
            if (--self->inFlight_ == 0) {
                self->idle_.notify_all();
            }
        }
    });
}

// The caller holds `databaseMutex_`. An empty result means the connection is ready. After a
// failure `database_` stays null, so the next call tries again from the start.
std::optional<fnd::Error> SearchableIndex::openIfNeeded() {
    if (database_) {
        return std::nullopt;
    }
    // The index holds payees, notes and amounts (of locked profiles too): its folder and its
    // file are private to the user whatever the umask, the file made so before SQLite opens it
    // (SQLite gives its journal the file's mode), an index of an earlier run made so again.
    (void)fnd::FileManager::defaultManager().createDirectory(path_.parent_path(), true);
    ::chmod(path_.parent_path().c_str(), 0700);
    // The mode given here counts just for a file that is being created; the fchmod below covers
    // one that already exists.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    sqlite3* database = nullptr;
    // With NOMUTEX SQLite does not serialise use of the connection, so calls on it have to be made
    // under `databaseMutex_`.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path_.c_str(), &database, flags, nullptr) != SQLITE_OK) {
        fnd::Error error(kErrorDomain, kIndexErrorCodeIndexUnavailable,
                         {{fnd::kLocalizedDescriptionKey,
                           fnd::Value(std::string(database ? sqlite3_errmsg(database)
                                                           : "cannot open the index"))}});
        // A failed open can still hand back a handle. Its message is copied first, then it is
        // closed; closing null does nothing.
        sqlite3_close(database);
        return error;
    }
    // When another connection holds the lock, SQLite retries for up to 5 seconds before it reports
    // the file as busy.
    sqlite3_busy_timeout(database, 5000);
    char* message = nullptr;
    // Run at each open, which the IF NOT EXISTS clauses allow. SQLite reads the file lazily, so
    // one that is not a database is found out here and not by the open above.
    if (sqlite3_exec(database, kSchema, nullptr, nullptr, &message) != SQLITE_OK) {
        fnd::Error error(kErrorDomain, kIndexErrorCodeIndexUnavailable,
                         {{fnd::kLocalizedDescriptionKey,
                           fnd::Value(std::string(message ? message : "bad index file"))}});
        // SQLite allocated the message, so it is freed here, after the error has taken its own
        // copy of the text.
        sqlite3_free(message);
        sqlite3_close(database);
        return error;
    }
    // Set last, so a connection whose schema failed is not kept.
    database_ = database;
    return std::nullopt;
}

// Prepares a statement on first use and hands out the same one afterwards. A failed preparation
// leaves a null entry and is tried again next time. Two Statement objects for the same SQL must
// not be alive together, as they would share one cursor and one set of bindings.
sqlite3_stmt* SearchableIndex::prepared(const char* sql) {
    auto& statement = statements_[sql];
    if (!statement && sqlite3_prepare_v2(database_, sql, -1, &statement, nullptr) != SQLITE_OK) {
        statement = nullptr;
    }
    return statement;
}

// Reports the connection's most recent failure, so it has to be called before another SQLite call
// replaces the message.
std::optional<fnd::Error> SearchableIndex::lastError() const {
    return fnd::Error(kErrorDomain, kIndexErrorCodeUnknown,
                      {{fnd::kLocalizedDescriptionKey,
                        fnd::Value(std::string(database_ ? sqlite3_errmsg(database_)
                                                         : "index not open"))}});
}

// Runs inside the savepoint drain has opened. It stops at the first failing step and leaves what
// it has done so far for drain to roll back.
std::optional<fnd::Error> SearchableIndex::apply(const Request& request) {
    auto run = [&](Statement& statement) -> std::optional<fnd::Error> {
        // These statements return no rows, so a result other than SQLITE_DONE counts as a failure,
        // as does a statement that could not be prepared.
        if (!statement || statement.step() != SQLITE_DONE) {
            return lastError();
        }
        return std::nullopt;
    };
    // The text row goes first because its rowid is looked up through `items`; with that row gone
    // the subquery would find nothing and the words would stay behind. An unknown identifier
    // deletes no rows and still counts as success.
    auto removeIdentifier = [&](const std::string& identifier) -> std::optional<fnd::Error> {
        Statement text(prepared(
                       "DELETE FROM items_text WHERE rowid IN "
                       "(SELECT id FROM items WHERE identifier=?)"));
        text.bind(1, identifier);
        if (auto error = run(text)) {
            return error;
        }
        Statement row(prepared("DELETE FROM items WHERE identifier=?"));
        row.bind(1, identifier);
        return run(row);
    };

    switch (request.kind) {
        case Request::Kind::Index:
            for (const auto& item : request.items) {
                // Indexing a known identifier replaces the item, since the UNIQUE column would
                // reject a second row. If one call holds the same identifier twice, the later item
                // stays.
                if (auto error = removeIdentifier(item.uniqueIdentifier)) {
                    return error;
                }
                const auto& set = item.attributeSet;
                Statement row(prepared(
                              "INSERT INTO items(identifier, domain, expiration, contentType, "
                              "title, description, keywords, thumbnail) "
                              "VALUES(?,?,?,?,?,?,?,?)"));
                if (!row) {
                    return lastError();
                }
                row.bind(1, item.uniqueIdentifier);
                row.bind(2, item.domainIdentifier);
                row.bind(3, item.expirationDate.timeIntervalSince1970());
                row.bind(4, set.contentType);
                row.bind(5, set.title);
                row.bind(6, set.contentDescription);
                row.bind(7, joinKeywords(set.keywords, kKeywordSeparator));
                // Left unbound, the parameter is NULL, which itemWithIdentifier reads back as no
                // thumbnail.
                if (set.thumbnailData) {
                    sqlite3_bind_blob(row.get(), 8, set.thumbnailData->bytes(),
                                      static_cast<int>(set.thumbnailData->length()),
                                      SQLITE_TRANSIENT);
                }
                if (auto error = run(row)) {
                    return error;
                }
                Statement text(prepared(
                               "INSERT INTO items_text(rowid, title, description, keywords) "
                               "VALUES(?,?,?,?)"));
                if (!text) {
                    return lastError();
                }
                // The text row gets the rowid just given to the `items` row, the link that
                // searches and deletions follow. It is read before the text insert runs, as that
                // insert can change the value.
                text.bind(1, static_cast<int64_t>(sqlite3_last_insert_rowid(database_)));
                text.bind(2, set.title);
                text.bind(3, set.contentDescription);
                text.bind(4, joinKeywords(set.keywords, ' '));
                if (auto error = run(text)) {
                    return error;
                }
            }
            return std::nullopt;
        case Request::Kind::DeleteIdentifiers:
            for (const auto& identifier : request.names) {
                if (auto error = removeIdentifier(identifier)) {
                    return error;
                }
            }
            return std::nullopt;
        case Request::Kind::DeleteDomains:
            // Domains are compared as whole strings, so deleting "a" leaves items of "a.b" in
            // place.
            for (const auto& domain : request.names) {
                Statement text(prepared(
                               "DELETE FROM items_text WHERE rowid IN "
                               "(SELECT id FROM items WHERE domain=?)"));
                text.bind(1, domain);
                if (auto error = run(text)) {
                    return error;
                }
                Statement row(prepared("DELETE FROM items WHERE domain=?"));
                row.bind(1, domain);
                if (auto error = run(row)) {
                    return error;
                }
            }
            return std::nullopt;
        case Request::Kind::DeleteAll: {
            Statement text(prepared("DELETE FROM items_text"));
            if (auto error = run(text)) {
                return error;
            }
            Statement row(prepared("DELETE FROM items"));
            return run(row);
        }
    }
    return std::nullopt;
}

// Turns typed text into an FTS5 query that asks for all its words, each as a prefix: `caf lat`
// becomes `"caf"* "lat"*`. The quotes keep words such as OR, and signs such as a hyphen, from
// being read as query syntax. A quote inside a word is doubled, which is how FTS5 escapes it.
std::string SearchableIndex::matchExpression(const std::string& text) {
    std::string expression;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i])) {
            ++i;
        }
        // Trailing white space ends here; going on would add an empty term.
        if (i == text.size()) {
            break;
        }
        std::string term = "\"";
        while (i < text.size() && !isSpace(text[i])) {
            if (text[i] == '"') {
                term += '"';
            }
            term += text[i++];
        }
        term += "\"*";
        expression += (expression.empty() ? "" : " ") + term;
    }
    return expression;
}

// Blank text returns before the database is touched. An index that cannot be opened gives an empty
// list as well, so callers cannot tell a failure from no match.
std::vector<SearchableItemMatch> SearchableIndex::search(const std::string& text) {
    std::vector<SearchableItemMatch> matches;
    const std::string expression = matchExpression(text);
    if (expression.empty()) {
        return matches;
    }
    // Held for the whole query, so a search waits for a batch being written and sees it complete
    // or not at all.
    std::lock_guard lock(databaseMutex_);
    if (openIfNeeded()) {
        return matches;
    }
    // Expired items are passed over, not deleted, and one that expires at this very moment is
    // already out. FTS5 gives better matches a lower rank, so ascending order puts the best first,
    // and the identifier settles ties.
    Statement statement(prepared(
                        "SELECT items.identifier, items.domain, items.title FROM items_text "
                        "JOIN items ON items.id = items_text.rowid "
                        "WHERE items_text MATCH ? AND items.expiration > ? "
                        "ORDER BY items_text.rank, items.identifier"));
    if (!statement) {
        return matches;
    }
    statement.bind(1, expression);
    statement.bind(2, fnd::Clock::current()->now().timeIntervalSince1970());
    while (statement.step() == SQLITE_ROW) {
        matches.push_back({statement.text(0), statement.text(1), statement.text(2)});
    }
    return matches;
}

// Does not look at the expiration date, so it can return an item that search leaves out. Empty for
// an unknown identifier and for a database failure alike.
std::optional<SearchableItem> SearchableIndex::itemWithIdentifier(const std::string& identifier) {
    std::lock_guard lock(databaseMutex_);
    if (openIfNeeded()) {
        return std::nullopt;
    }
    Statement statement(prepared(
                        "SELECT identifier, domain, expiration, contentType, title, description, "
                        "keywords, thumbnail FROM items WHERE identifier=?"));
    if (!statement) {
        return std::nullopt;
    }
    statement.bind(1, identifier);
    if (statement.step() != SQLITE_ROW) {
        return std::nullopt;
    }
    SearchableItem item;
    item.uniqueIdentifier = statement.text(0);
    item.domainIdentifier = statement.text(1);
    item.expirationDate = fnd::Date(sqlite3_column_double(statement.get(), 2));
    item.attributeSet.contentType = statement.text(3);
    item.attributeSet.title = statement.text(4);
    item.attributeSet.contentDescription = statement.text(5);
    item.attributeSet.keywords = splitKeywords(statement.text(6));
    if (sqlite3_column_type(statement.get(), 7) == SQLITE_BLOB) {
        item.attributeSet.thumbnailData =
            fnd::Data(sqlite3_column_blob(statement.get(), 7),
                      static_cast<size_t>(sqlite3_column_bytes(statement.get(), 7)));
    }
    return item;
}

// Counts expired items too. A failure gives -1, which keeps it apart from an empty index.
int64_t SearchableIndex::itemCount() {
    std::lock_guard lock(databaseMutex_);
    if (openIfNeeded()) {
        return -1;
    }
    Statement statement(prepared("SELECT COUNT(*) FROM items"));
    if (!statement || statement.step() != SQLITE_ROW) {
        return -1;
    }
    return sqlite3_column_int64(statement.get(), 0);
}

// Returns once the completions of earlier requests have run. Requests queued meanwhile by other
// threads prolong the wait. A completion must not call this: its own request is still counted, so
// the wait would not end.
void SearchableIndex::waitUntilIdle() {
    std::unique_lock lock(pendingMutex_);
    idle_.wait(lock, [this] { return inFlight_ == 0; });
}

}  // namespace cs
