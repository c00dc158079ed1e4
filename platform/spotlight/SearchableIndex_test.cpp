/*
 * Exercises the searchable index through its public calls against real SQLite files in a per-test
 * sandbox folder. Writes are queued and finish on other threads, so the tests queue requests, call
 * waitUntilIdle, and only then search, count or look at what the completions recorded. The fixture
 * holds one index, which several tests replace with another on a different or the same path. The
 * clock, indexing availability and umask are process-wide, so tests that change them must put them
 * back.
 */
#include "platform/spotlight/SearchableIndex.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace cs {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The default domain matters: the deletions by "com.example.one" reach every item made without a
// domain of its own.
SearchableItem makeItem(const std::string& identifier, const std::string& title,
                        const std::string& description = "",
                        std::vector<std::string> keywords = {},
                        const std::string& domain = "com.example.one") {
    SearchableItemAttributeSet set;
    set.title = title;
    set.contentDescription = description;
    set.keywords = std::move(keywords);
    return SearchableItem(identifier, domain, std::move(set));
}

// Sorting discards the best-first order of a search, so callers compare which items were found and
// not their rank. Expected lists must therefore be written in ascending order. Duplicates are kept
// and would show as a mismatch.
std::vector<std::string> identifiers(const std::vector<SearchableItemMatch>& matches) {
    std::vector<std::string> result;
    for (const auto& match : matches) {
        result.push_back(match.uniqueIdentifier);
    }
    std::sort(result.begin(), result.end());
    return result;
}

class SearchableIndexTest : public fnd::testing::SandboxTest {
protected:
    // The base set-up runs first because root() is needed to place the index.
    void SetUp() override {
        SandboxTest::SetUp();
        index_ = SearchableIndex::create(root() / "index" / "index.sqlite");
    }
    // The index is let go before the clock and the sandbox under it are taken away. Clock and
    // availability are reset here for every test, so one that changes them cannot affect the next.
    void TearDown() override {
        index_.reset();
        fnd::Clock::install(nullptr);
        SearchableIndex::setIndexingAvailable(true);
        SandboxTest::TearDown();
    }
    // Turns the queued write into a blocking one. The completion writes to a local by reference,
    // which works because waitUntilIdle returns only after that completion has returned. An empty
    // result means success, hence the ASSERT_FALSE around calls.
    std::optional<fnd::Error> indexAndWait(std::vector<SearchableItem> items) {
        std::optional<fnd::Error> result;
        index_->indexSearchableItems(std::move(items),
                                     [&](const std::optional<fnd::Error>& e) { result = e; });
        index_->waitUntilIdle();
        return result;
    }
    std::shared_ptr<SearchableIndex> index_;
};

// The query text is literal: every word is a prefix of a word of the item's texts, whatever
// quotes, operators or column names it holds.
TEST_F(SearchableIndexTest, SearchMatchesEveryWordAsALiteralPrefix) {
    // The texts are chosen to tell literal words from syntax: "coffee" has the words "title
    // coffee" side by side in its description, and "orbit" has "OR" as a keyword.
    ASSERT_FALSE(indexAndWait({
        makeItem("bakery", "Bakery (Corner shop)", "12.50 Cash\n3/4/26\nExpense", {"12.50"}),
        makeItem("cafe", "Café Olé", "4.00 Card", {"Food", "Drinks"}),
        makeItem("coffee", "Coffee", "title coffee", {}),
        makeItem("orbit", "Orbit fee", "", {"OR"}),
    }));
    struct Case {
        std::string query;
        std::vector<std::string> expected;
    };
    // Words are split at white space only, so "title:coffee" becomes the single term
    // "title:coffee"* and matches where the two words follow each other, as in the coffee item.
    // "bakery OR coffee" becomes three required terms, and no item has all three; read as an
    // operator, it would have found both bakery and coffee.
    const std::vector<Case> cases = {
        {"bakery", {"bakery"}},
        {"BAK", {"bakery"}},
        {"akery", {}},                      // inside a word is no prefix
        {"cafe", {"cafe"}},                 // diacritics folded in the text
        {"CAFÉ ole", {"cafe"}},             // and in the query
        {"corner bakery", {"bakery"}},      // every word, in any order
        {"corner coffee", {}},
        {"drinks", {"cafe"}},               // keywords
        {"cash", {"bakery"}},               // description
        {"12.5", {"bakery"}},
        {"bakery OR coffee", {}},           // OR is a word, not an operator
        {"or", {"orbit"}},
        {"coffee NOT bakery", {}},
        {"\"bakery", {"bakery"}},           // an unbalanced quote is just a character
        {"bak\" OR \"coffee", {}},
        {"title:coffee", {"coffee"}},       // no column filter: the words "title" and "coffee"
        {"description:cash", {}},
        {"bak*", {"bakery"}},
        {"(coffee)", {"coffee"}},
        {"NEAR(bakery corner)", {}},
        {"-", {}},
        {"\"\"", {}},
        {"   ", {}},
        {"", {}},
    };
    // Searching writes nothing, so all queries share one index and their order does not matter.
    for (const auto& c : cases) {
        EXPECT_THAT(identifiers(index_->search(c.query)), ElementsAreArray(c.expected))
            << "query: " << c.query;
    }
}

TEST_F(SearchableIndexTest, MatchExpressionQuotesEachWord) {
    // The input splits into a"b and c. The quote inside the first is doubled and each word is
    // wrapped in quotes with a star after it, giving "a""b"* "c"*.
    EXPECT_EQ(SearchableIndex::matchExpression("  a\"b  c "), "\"a\"\"b\"* \"c\"*");
    EXPECT_EQ(SearchableIndex::matchExpression(" \t\n"), "");
}

// The index holds payees, notes and amounts: its file and folder are the user's alone whatever
// the umask, and an index left readable by an earlier run is made private when it is opened.
TEST_F(SearchableIndexTest, TheIndexIsPrivateToTheUser) {
    // With a umask of 0 the system strips no permission bits, so the modes seen below come from
    // the index itself and not from the environment.
    const ::mode_t old = ::umask(0);
    const auto folder = root() / "fresh";
    auto fresh = SearchableIndex::create(folder / "index.sqlite");
    bool done = false;
    fresh->indexSearchableItems({makeItem("a", "Groceries")}, [&](const auto&) { done = true; });
    fresh->waitUntilIdle();
    EXPECT_TRUE(done);
    struct stat st {};
    // The mask 0777 drops the file type bits, leaving just the permissions to compare.
    ASSERT_EQ(::stat((folder / "index.sqlite").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Gives up this handle so that the loosened modes below are met by a new index opening an
    // existing file.
    fresh.reset();

    ::chmod((folder / "index.sqlite").c_str(), 0644);
    ::chmod(folder.c_str(), 0755);
    // Creating the index does not open the file; the write that follows does, and that is when the
    // modes are tightened again.
    auto again = SearchableIndex::create(folder / "index.sqlite");
    again->indexSearchableItems({makeItem("b", "Bakery")}, nullptr);
    again->waitUntilIdle();
    ASSERT_EQ(::stat((folder / "index.sqlite").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::umask(old);
}

// Re-indexing, deleting by identifier and by domain, and expiry, each against a fresh index.
TEST_F(SearchableIndexTest, WritesChangeWhatIsFound) {
    auto clock = std::make_shared<fnd::ManualClock>(fnd::Date(1'000'000.0));
    fnd::Clock::install(clock);
    // The change runs after three items are stored, then the query and the count are checked. The
    // count includes expired items, so it can exceed the number found.
    struct Case {
        std::string name;
        std::function<void(SearchableIndex&)> change;
        std::string query;
        std::vector<std::string> expected;
        int64_t count;
    };
    // Item "b" expires at 1,000,050 and the clock starts at 1,000,000. Advancing by 49 leaves it
    // found, while 50 already hides it: an item is live only while now is before its expiration
    // date. The unknown identifier "zz" is ignored, so that deletion leaves two items.
    const std::vector<Case> cases = {
        {"re-index replaces the item",
         [](SearchableIndex& index) { index.indexSearchableItems({makeItem("a", "Groceries")}); },
         "bakery", {"b", "c"}, 3},
        {"re-index finds the new text",
         [](SearchableIndex& index) { index.indexSearchableItems({makeItem("a", "Groceries")}); },
         "groceries", {"a"}, 3},
        {"delete by identifier",
         [](SearchableIndex& index) { index.deleteSearchableItemsWithIdentifiers({"a", "zz"}); },
         "bakery", {"b", "c"}, 2},
        {"delete by domain leaves the other domain",
         [](SearchableIndex& index) {
             index.deleteSearchableItemsWithDomainIdentifiers({"com.example.one"});
         },
         "bakery", {"c"}, 1},
        {"delete of two domains",
         [](SearchableIndex& index) {
             index.deleteSearchableItemsWithDomainIdentifiers(
                 {"com.example.one", "com.example.two"});
         },
         "bakery", {}, 0},
        {"delete all", [](SearchableIndex& index) { index.deleteAllSearchableItems(); }, "bakery",
         {}, 0},
        {"an expired item is not found but stays",
         [&](SearchableIndex&) { clock->advance(100.0); }, "bakery", {"a", "c"}, 3},
        {"an item expiring now is not found",
         [&](SearchableIndex&) { clock->advance(50.0); }, "bakery", {"a", "c"}, 3},
        {"an item not yet expired is found", [&](SearchableIndex&) { clock->advance(49.0); },
         "bakery", {"a", "b", "c"}, 3},
    };
    int round = 0;
    for (const auto& c : cases) {
        // The clock is shared by all rounds. Without this, the round after the 100-second advance
        // would start at 1,000,100, with "b" already expired.
        clock->setNow(fnd::Date(1'000'000.0));
        // Each round gets its own folder (index0, index1 and so on), so nothing stored by one case
        // is seen by the next.
        index_ = SearchableIndex::create(root() / ("index" + std::to_string(round++)) / "i.sqlite");
        auto expiring = makeItem("b", "Bakery two");
        expiring.expirationDate = fnd::Date(1'000'050.0);
        ASSERT_FALSE(indexAndWait({makeItem("a", "Bakery"), expiring,
                                   makeItem("c", "Bakery three", "", {}, "com.example.two")}));
        c.change(*index_);
        // The changes only queue their requests, and a search sees just the batches already
        // written. Cases that merely move the clock have nothing to wait for.
        index_->waitUntilIdle();
        EXPECT_THAT(identifiers(index_->search(c.query)), ElementsAreArray(c.expected)) << c.name;
        EXPECT_EQ(index_->itemCount(), c.count) << c.name;
    }
}

// The full-text table is kept in step with the items: an independent reading of the file finds
// exactly one text row per item after replacing and deleting.
TEST_F(SearchableIndexTest, TextRowsFollowTheItemsInTheFile) {
    ASSERT_FALSE(indexAndWait({makeItem("a", "One"), makeItem("b", "Two")}));
    // One request names "a" twice, on top of the "a" already stored. The later entry wins, so
    // "Four" must be the only text left for it.
    ASSERT_FALSE(indexAndWait({makeItem("a", "Three"), makeItem("a", "Four")}));
    index_->deleteSearchableItemsWithIdentifiers({"b"});
    index_->waitUntilIdle();

    // A separate read-only connection looks at the tables directly, so the check does not depend
    // on the index's own queries.
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open_v2(index_->path().c_str(), &database, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    // Starting from the text table with a LEFT JOIN keeps text rows whose item is gone; they come
    // back with a null identifier and are listed as "(none)".
    ASSERT_EQ(sqlite3_prepare_v2(database,
                                 "SELECT items.identifier, items_text.title FROM items_text "
                                 "LEFT JOIN items ON items.id = items_text.rowid",
                                 -1, &statement, nullptr),
              SQLITE_OK);
    std::vector<std::string> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        // SQLite returns a null pointer for a NULL column, and the text it returns lasts only
        // until the next step, so it is copied into a string.
        const auto* id = sqlite3_column_text(statement, 0);
        rows.push_back(std::string(id ? reinterpret_cast<const char*>(id) : "(none)") + "=" +
                       reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
    }
    // The statement goes first, because sqlite3_close refuses to close a connection that still has
    // one.
    sqlite3_finalize(statement);
    sqlite3_close(database);
    EXPECT_THAT(rows, ElementsAre("a=Four"));
}

TEST_F(SearchableIndexTest, ItemKeepsItsAttributesAcrossReopening) {
    // The keywords contain a space, an empty entry and a comma, so storage that joined and split
    // them on such characters would not give the same list back.
    auto item = makeItem("a", "Title", "Line one\nLine two", {"k 1", "", "k,3"});
    // The explicit length of 6 keeps the zero byte and the "x" after it; built from the bare
    // literal, the string would end at four bytes.
    item.attributeSet.thumbnailData = fnd::Data::fromString(std::string("\x89PNG\0x", 6));
    item.expirationDate = fnd::Date(123456.5);
    ASSERT_FALSE(indexAndWait({item}));
    // The path is copied into the new index before the old one is released. The new object starts
    // with nothing in memory, so what it returns comes from the file.
    index_ = SearchableIndex::create(index_->path());
    const auto stored = index_->itemWithIdentifier("a");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->domainIdentifier, "com.example.one");
    EXPECT_EQ(stored->expirationDate.timeIntervalSince1970(), 123456.5);
    // makeItem sets no content type, so this is the value expected for an item that never named
    // one.
    EXPECT_EQ(stored->attributeSet.contentType, kUTTypeItem);
    EXPECT_EQ(stored->attributeSet.contentDescription, "Line one\nLine two");
    EXPECT_THAT(stored->attributeSet.keywords, ElementsAre("k 1", "", "k,3"));
    ASSERT_TRUE(stored->attributeSet.thumbnailData);
    EXPECT_EQ(stored->attributeSet.thumbnailData->vector(),
              item.attributeSet.thumbnailData->vector());
    EXPECT_FALSE(index_->itemWithIdentifier("b"));
}

TEST_F(SearchableIndexTest, ScriptedFailureReachesEveryCompletionAndChangesNothing) {
    ASSERT_FALSE(indexAndWait({makeItem("a", "Bakery")}));
    const fnd::Error failure(SearchableIndex::kErrorDomain, -1, {});
    index_->setScriptedFailure(failure);
    // No lock is needed: completions run one after another on a serial queue, and the vector is
    // read only after waitUntilIdle.
    std::vector<std::optional<fnd::Error>> errors;
    index_->indexSearchableItems({makeItem("b", "Bakery")},
                                 [&](const auto& error) { errors.push_back(error); });
    // Had this deletion been applied, "a" would be gone, so finding it below shows that the failed
    // request changed nothing.
    index_->deleteSearchableItemsWithDomainIdentifiers(
        {"com.example.one"}, [&](const auto& error) { errors.push_back(error); });
    index_->waitUntilIdle();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], failure);
    EXPECT_EQ(errors[1], failure);
    EXPECT_THAT(identifiers(index_->search("bakery")), ElementsAre("a"));

    index_->setScriptedFailure(std::nullopt);
    EXPECT_FALSE(indexAndWait({makeItem("b", "Bakery")}));
    EXPECT_THAT(identifiers(index_->search("bakery")), ElementsAre("a", "b"));
}

TEST_F(SearchableIndexTest, AFileThatIsNoIndexFailsEveryRequest) {
    const auto path = root() / "bad" / "index.sqlite";
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::create_directories(path);  // a folder where the file should be
    index_ = SearchableIndex::create(path);
    // Creating the index on the bad path reports nothing; the failure arrives through the
    // completion of the first request.
    const auto error = indexAndWait({makeItem("a", "Bakery")});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, SearchableIndex::kErrorDomain);
    // The reading calls have no error to hand back: a search comes back empty, and the count is
    // -1, which keeps it apart from an index with no items.
    EXPECT_THAT(index_->search("bakery"), IsEmpty());
    EXPECT_EQ(index_->itemCount(), -1);
}

// Completions run in request order off the calling thread; one may queue more work (as a
// deletion's completion that then writes items does), and waiting covers that work too.
TEST_F(SearchableIndexTest, CompletionsRunInOrderAndMayQueueMoreRequests) {
    std::vector<std::string> order;
    std::mutex mutex;
    const auto caller = std::this_thread::get_id();
    std::thread::id completionThread;
    index_->indexSearchableItems({makeItem("a", "Bakery")}, [&](const auto&) {
        std::lock_guard lock(mutex);
        order.push_back("index");
        completionThread = std::this_thread::get_id();
    });
    // The inner block releases the mutex before more work is queued, so it is not held during
    // calls into the index.
    index_->deleteSearchableItemsWithDomainIdentifiers({"com.example.one"}, [&](const auto&) {
        {
            std::lock_guard lock(mutex);
            order.push_back("delete");
        }
        for (int i = 0; i < 100; ++i) {
            index_->indexSearchableItems({makeItem("n" + std::to_string(i), "Bakery")});
        }
        // A request with no items still gets its completion, in its turn after the hundred before
        // it, which makes it a marker for the end of the queue.
        index_->indexSearchableItems({}, [&](const auto&) {
            std::lock_guard lock(mutex);
            order.push_back("after");
        });
    });
    index_->waitUntilIdle();
    EXPECT_THAT(order, ElementsAre("index", "delete", "after"));
    EXPECT_NE(completionThread, caller);
    // "a" was deleted before n0 to n99 were queued. They share its domain but come after the
    // deletion, so exactly 100 remain.
    EXPECT_EQ(index_->search("bakery").size(), 100u);
}

// Writers on several threads at once: every item arrives (the writes are serialised).
TEST_F(SearchableIndexTest, ConcurrentWritersLoseNothing) {
    // Four writers add 250 items each. The "writer-number" identifiers, from "0-0" to "3-249", are
    // distinct, so none replaces another and the total must be 1000.
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([this, w] {
            for (int i = 0; i < 250; ++i) {
                index_->indexSearchableItems(
                    {makeItem(std::to_string(w) + "-" + std::to_string(i), "Bakery")});
            }
        });
    }
    // Joining comes first because waitUntilIdle covers only requests already queued, and a running
    // writer could still add more.
    for (auto& writer : writers) {
        writer.join();
    }
    index_->waitUntilIdle();
    EXPECT_EQ(index_->itemCount(), 1000);
    EXPECT_EQ(index_->search("bakery").size(), 1000u);
}

TEST_F(SearchableIndexTest, DefaultIndexFollowsAvailabilityAndTheDataFolder) {
    auto index = SearchableIndex::defaultSearchableIndex();
    ASSERT_TRUE(index);
    EXPECT_EQ(index->path(), fnd::Sandbox::caches() / "SearchIndex" / "index.sqlite");
    // While the data folder stays the same, a second call returns the same object and not a new
    // index on the same file.
    EXPECT_EQ(SearchableIndex::defaultSearchableIndex(), index);
    // Switching availability off yields null even though the default index was already made.
    // TearDown switches it on again.
    SearchableIndex::setIndexingAvailable(false);
    EXPECT_FALSE(SearchableIndex::isIndexingAvailable());
    EXPECT_FALSE(SearchableIndex::defaultSearchableIndex());
}

}  // namespace
}  // namespace cs
