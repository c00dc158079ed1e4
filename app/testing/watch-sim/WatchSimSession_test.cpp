// The watch exchange across processes: the program (headless, on a data folder) and
// orvane-watch-sim playing the watch over the folder's watch socket; the saved copies in the
// watch directory read back by Debian's python3-bson, a reader independent of our encoder.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/core/foundation/mapping/OVJSONSerialization.h"
#include "platform/foundation/testing/PipedProgram.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/watch/Link.h"
#include "platform/watch/WireFrame.h"

namespace {

namespace fs = std::filesystem;

// A program answering one command a line; the lines it printed on the way are kept.
class LinePrompt {
public:
    // The pipes must exist before the line reader can be built on the output one, so both are set
    // in the body in this order. From then on the output is read through `lines_` alone.
    LinePrompt(const std::string& binary, const std::vector<std::string>& arguments) {
        program_ = fnd::testing::startPipedProgram(binary, arguments, {}, {"DISPLAY=", "WAYLAND_DISPLAY="});
        lines_ = fnd::testing::PipedLines(program_.output);
    }
    // Waits for the process to end, so a reset prompt leaves no child behind. After `kill()` or an
    // earlier `finish()` it does nothing more.
    ~LinePrompt() { finish(); }
    LinePrompt(const LinePrompt&) = delete;
    LinePrompt& operator=(const LinePrompt&) = delete;

    // The answer: the first line that starts with "ok", "error" or is a JSON object that is no
    // arrival; arrivals seen on the way are kept.
    std::string send(const std::string& command, double patience = 60) {
        const std::string line = command + "\n";
        // A write that takes fewer bytes than the whole line counts as not sent, since the program
        // would otherwise wait for the rest of the command.
        if (::write(program_.input, line.data(), line.size()) != ssize_t(line.size())) return "(not sent)";
        return answer(patience);
    }
    // `patience` is granted anew for each line, not for the whole answer: with 60 seconds and ten
    // lines on the way, the wait can last far beyond a minute.
    std::string answer(double patience = 60) {
        while (auto next = lines_.next(patience)) {
            // This test has to come before the one for "{", because arrivals are JSON objects too
            // and would otherwise be returned as the answer to a command.
            if (next->starts_with("{\"arrived\"") || next->starts_with("{\"disconnected\"")) {
                arrivals.push_back(*next);
                continue;
            }
            if (next->starts_with("ok") || next->starts_with("error") || next->starts_with("{")) return *next;
            printed.push_back(*next);
        }
        // Starts with none of the prefixes an answer has, so comparisons with an expected answer
        // fail, and `json()` turns it into an empty value.
        return "(no answer)";
    }
    // Reads arrival lines until `done` holds for them, for at most `patience` seconds.
    bool awaitArrivals(const std::function<bool(const std::vector<std::string>&)>& done, double patience = 30) {
        // `done` is asked first about the arrivals already kept, so a page that came while a
        // command was being answered counts, and the call may return without reading anything.
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(patience);
        while (!done(arrivals) && std::chrono::steady_clock::now() < until) {
            // The short wait lets the deadline be looked at about five times a second even when
            // nothing is printed. Lines that are no arrivals are read and dropped here, not added
            // to `printed`.
            if (auto next = lines_.next(0.2)) {
                if (next->starts_with("{\"arrived\"") || next->starts_with("{\"disconnected\"")) arrivals.push_back(*next);
            }
        }
        return done(arrivals);
    }
    void kill() {
        // The guard matters: `finish()` leaves the pid at -1, and `::kill` with -1 would signal
        // every process the user may signal.
        if (program_.pid > 0) {
            ::kill(program_.pid, SIGKILL);
            // Reaps the killed process at once, so that when `kill()` returns it is gone and its
            // files can be used by a new start.
            finish();
        }
    }
    // Closing the input first gives a program that reads commands its end of input. The output is
    // then drained, so that the program can't block on a full pipe while it ends, and only after
    // that is it waited for. Later calls return the stored status.
    int finish() {
        if (program_.pid <= 0) return status_;
        ::close(program_.input);
        while (lines_.next(60)) {
        }
        ::close(program_.output);
        int status = 0;
        ::waitpid(program_.pid, &status, 0);
        // Marks the process as reaped; a second `waitpid` or a signal could otherwise hit a pid
        // the system has given to another process.
        program_.pid = -1;
        // An exit code stays zero or positive, a signal turns negative: exit 3 gives 3, SIGKILL
        // gives -9.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        return status_;
    }

    // Grows over the whole session until a test clears it. A line gets in here only when `send`,
    // `answer` or `awaitArrivals` reads it, not at the moment the program prints it.
    std::vector<std::string> arrivals;
    // Lines that came before an answer, such as the rows of a listing. They pile up over commands,
    // so clear them before a command whose rows matter.
    std::vector<std::string> printed;

private:
    fnd::testing::PipedProgram program_;
    fnd::testing::PipedLines lines_;
    int status_ = -1;
};

// Text that doesn't parse gives an empty value instead of a failure, so callers see it as a
// missing member or a failed comparison.
fnd::Value json(const std::string& text) {
    auto read = orv::OVJSONSerialization::JSONObjectWithString(text);
    return read.ok() ? *read : fnd::Value();
}

// Counts repeats as well, which lets a test tell one delivery of a page from two. Lines without a
// name, such as a disconnection, match no page.
size_t arrivalsNamed(const std::vector<std::string>& arrivals, const std::string& name) {
    size_t n = 0;
    for (const auto& line : arrivals) n += json(line)["name"].stringOr("") == name ? 1 : 0;
    return n;
}

class WatchSimSessionTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        // Comes first because `root()`, on which the data folder rests, belongs to the sandbox.
        SandboxTest::SetUp();
        data = root() / "data";
        startProgram();
        const std::string added = program->send("profile add Home");
        ASSERT_TRUE(added.starts_with("ok ")) << added;
        // Cuts off "ok " and keeps the key, as with the plan below.
        profileKey = added.substr(3);
        const std::string plan = program->send("plan add 25 0 Rent");
        ASSERT_TRUE(plan.starts_with("ok ")) << plan;
        planKey = plan.substr(3);
        // Started last, when the profile and the plan exist, so the first pages the watch gets
        // already hold them. It is given the same data folder, since the watch socket is found
        // through it.
        sim = std::make_unique<LinePrompt>(ORVANE_WATCH_SIM_BINARY, std::vector<std::string>{"--data", data.string()});
    }
    void TearDown() override {
        // A failed assertion in `SetUp` leaves the simulator unset, hence the null checks. Both
        // processes are ended before the sandbox under their data folder is torn down.
        if (sim) sim->send("quit");
        sim.reset();
        if (program) program->send("quit");
        program.reset();
        SandboxTest::TearDown();
    }
    void startProgram() {
        // The new process is started before the old prompt is destroyed by the assignment. A test
        // that restarts must end the old program first, or two would run on one data folder.
        program = std::make_unique<LinePrompt>(ORVANE_BINARY, std::vector<std::string>{"--headless", "--data", data.string()});
    }
    // The watch paired, installed and reachable (or not), and the first run's pages arrived.
    void pair(bool reachable = true) {
        ASSERT_EQ(sim->send("pair on"), "ok pair on");
        ASSERT_EQ(sim->send("install on"), "ok install on");
        ASSERT_EQ(sim->send(std::string("reachable ") + (reachable ? "on" : "off")),
                  std::string("ok reachable ") + (reachable ? "on" : "off"));
        // The wait holds with `reachable` off too: the pages come as transfers, which need a
        // paired and installed watch but not a reachable one.
        ASSERT_TRUE(sim->awaitArrivals([](const auto& arrivals) {
            return arrivalsNamed(arrivals, "paidTransactions.plist") >= 1;
        }, 60));
    }
    std::set<std::string> pageNames() {
        std::set<std::string> names;
        const auto pages = json(sim->send("pages"));
        if (const auto* list = pages["pages"].array()) {
            for (const auto& page : *list) {
                std::string name = page["name"].stringOr("");
                // Image pages carry a varying ending, so all of them are folded into the one name
                // "images", which a test can expect.
                names.insert(name.rfind("images_", 0) == 0 ? "images" : name);
            }
        }
        return names;
    }
    fnd::Value show(const std::string& name) { return json(sim->send("show " + name))["value"]; }
    // The key of the record named `name` in the page `page`.
    std::string keyNamed(const std::string& page, const std::string& name) {
        // Kept in a variable because `list` points into it. The first record with the name wins;
        // an empty string means none was found.
        const auto records = show(page);
        if (const auto* list = records.array()) {
            for (const auto& record : *list) {
                if (record["name"].stringOr("") == name) return record["primaryKey"].stringOr("");
            }
        }
        return "";
    }
    std::vector<std::string> txnList() {
        std::vector<std::string> rows;
        // Without this, rows of an earlier listing would be returned along with the new ones.
        program->printed.clear();
        program->send("txn list");
        return program->printed;
    }
    fs::path watchDirectory() {
        // The iterator throws if the folder doesn't exist yet, so call this after `pair()`. The
        // inbox is passed over, and the first other directory is taken as the watch's.
        for (const auto& item : fs::directory_iterator(data / "Library" / "WatchConnectivity")) {
            if (item.is_directory() && item.path().filename() != "Inbox") return item.path();
        }
        return {};
    }

    fs::path data;
    std::string profileKey;
    std::string planKey;
    std::unique_ptr<LinePrompt> program;
    std::unique_ptr<LinePrompt> sim;
};

TEST_F(WatchSimSessionTest, theWatchGetsEveryPageAndItsRequestsAndTransactionsReachTheLedger) {
    pair();
    const std::set<std::string> expected = {"currencies.plist", "balances.plist", "categories.plist",
                                            "expensesTab.plist", "incomesTab.plist", "netWorth.plist", "images",
                                            "planTransactions.plist", "paidTransactions.plist", "complicationInfo"};
    const auto names = pageNames();
    // Checks for presence only; further pages don't fail the test.
    for (const auto& name : expected) EXPECT_TRUE(names.count(name)) << name;

    // Today's list answers the plan due today.
    const auto today = json(sim->send(R"(request {"request":"todayList"})"));
    // Points into `today`, which therefore has to stay unchanged until the last use of `bills`
    // below.
    const auto* bills = today["reply"]["transactions"].array();
    ASSERT_TRUE(bills);
    ASSERT_FALSE(bills->empty());
    EXPECT_EQ((*bills)[0]["planPrimaryKey"], fnd::Value(planKey));

    const std::string wallet = keyNamed("balances.plist", "Wallet");
    ASSERT_FALSE(wallet.empty()) << sim->send("show balances.plist");
    std::string leaf;
    const fnd::Value categoryPage = show("categories.plist");
    if (const auto* categories = categoryPage.array()) {
        for (const auto& category : *categories) {
            // A category without subcategories takes transactions.
            const std::string key = category["primaryKey"].stringOr("");
            bool parent = false;
            // Looks through all categories for one that names this key as its parent. If X is the
            // parent of Y, X is passed over and Y can be chosen.
            for (const auto& other : *categories) parent = parent || other["parentCategoryPrimaryKey"].stringOr("") == key;
            if (category["flowType"].integerValue() == 2 && !parent) {
                leaf = key;
                break;
            }
        }
    }
    ASSERT_FALSE(leaf.empty());
    EXPECT_EQ(json(sim->send("add-expense " + wallet + " " + leaf + " 7.5 W-EXPENSE-1"))["reply"]["status"],
              fnd::Value("Ok"));
    const auto rows = txnList();
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const std::string& row) {
        return row.find("W-EXPENSE-1") != std::string::npos && row.find("7.5") != std::string::npos;
    })) << ::testing::PrintToString(rows);

    // Paid: the due occurrence is registered.
    const auto& bill = (*bills)[0];
    // Goes through an integer because `std::to_string` of a double would add decimals:
    // 1700000000.000000 instead of 1700000000.
    const std::string date = std::to_string(static_cast<int64_t>(bill["date"].doubleValue()));
    const std::string paid = sim->send("action paid " + bill["primaryKey"].stringOr("") + " " + planKey + " " + date);
    EXPECT_TRUE(paid.starts_with("{\"reply\"")) << paid;
    const auto after = json(sim->send(R"(request {"request":"todayList"})"));
    // `bills` still holds the list from before the payment, so the new one must be shorter by
    // exactly the paid entry.
    EXPECT_EQ(after["reply"]["transactions"].count(), bills->size() - 1);

    // A batch of three requests with one duplicate stores two.
    const fs::path batch = root() / "batch.json";
    const std::string one = R"({"request":"transaction","actionDate":100,"transaction":{"primaryKey":"W-B-1","transactionTypeIdentifier":0,"cashFlowPrimaryKey":")" +
                            wallet + R"(","categoryPrimaryKey":")" + leaf + R"(","date":1700000000,"sum":3}})";
    const std::string two = R"({"request":"transaction","actionDate":200,"transaction":{"primaryKey":"W-B-2","transactionTypeIdentifier":0,"cashFlowPrimaryKey":")" +
                            wallet + R"(","categoryPrimaryKey":")" + leaf + R"(","date":1700000000,"sum":4}})";
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the simulator is told to read it.
    std::ofstream(batch) << "[" << one << "," << two << "," << one << "]";
    EXPECT_EQ(sim->send("batch " + batch.string()), "ok sent 3");
    std::vector<std::string> stored;
    // "ok sent 3" speaks of sending, not of storing, so the ledger is polled, with pauses that add
    // up to about ten seconds.
    for (int attempt = 0; attempt < 100; ++attempt) {
        stored.clear();
        for (const auto& row : txnList()) {
            // The prefix keeps the earlier W-EXPENSE-1 out of the count.
            if (row.find("W-B-") != std::string::npos) stored.push_back(row);
        }
        if (stored.size() >= 2) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(stored.size(), 2u) << ::testing::PrintToString(stored);
}

TEST_F(WatchSimSessionTest, theSavedCopiesReadByAnIndependentBSONReaderMatchWhatTheWatchShows) {
    pair();
    const auto directory = watchDirectory();
    ASSERT_FALSE(directory.empty());
    for (const char* name : {"currencies.plist", "balances.plist", "categories.plist", "netWorth.plist"}) {
        // Debian's reader: an array is a document keyed "0", "1", …; dates and bytes as the sim
        // shows them (seconds, {"bytes": n}).
        const std::string script =
            "import bson, json, sys, datetime\n"
            "d = bson.decode(open(sys.argv[1], 'rb').read())\n"
            "def plain(v):\n"
            "    if isinstance(v, dict): return {k: plain(x) for k, x in v.items()}\n"
            "    if isinstance(v, list): return [plain(x) for x in v]\n"
            "    if isinstance(v, datetime.datetime): return v.replace(tzinfo=datetime.timezone.utc).timestamp()\n"
            "    if isinstance(v, bytes): return {'bytes': len(v)}\n"
            "    return v\n"
            "print(json.dumps([plain(d[str(i)]) for i in range(len(d))]))\n";
        const fs::path scriptFile = root() / "read.py";
        std::ofstream(scriptFile) << script;
        const std::string copy = (directory / name).string();
        // The program keeps its copy once the watch has acknowledged the transfer, which may
        // come after the last page's arrival.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(copy) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(fs::exists(copy)) << name;
        const std::string read = fnd::testing::commandOutput("/usr/bin/python3 " + scriptFile.string() + " '" + copy + "'");
        // The script looks elements up by index, so a gap in the keys ends it without output, and
        // the comparison fails on an empty value.
        EXPECT_EQ(json(read), show(name)) << name;
    }
}

TEST_F(WatchSimSessionTest, heldTransfersWaitOneAPieceAndArriveWhenReleased) {
    pair(false);
    ASSERT_EQ(sim->send("hold on"), "ok hold on");
    // Drops the pages that came with pairing; their balances page would otherwise be counted
    // below. It is done after the hold, so no later page slips in between.
    sim->arrivals.clear();
    // Two changes while held: one balances page waits, the older one cancelled.
    ASSERT_TRUE(program->send("txn add 3 first").starts_with("ok"));
    // Leaves the first change time to become a waiting page of its own before the second replaces
    // it.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ASSERT_TRUE(program->send("txn add 4 second").starts_with("ok"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(arrivalsNamed(sim->arrivals, "balances.plist"), 0u);
    ASSERT_EQ(sim->send("hold off"), "ok hold off");
    ASSERT_TRUE(sim->awaitArrivals([](const auto& arrivals) { return arrivalsNamed(arrivals, "balances.plist") >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // The condition never holds, so this reads for a full second and collects what was printed
    // during the sleep. A second balances page would show up here and break the count of one.
    sim->awaitArrivals([](const auto&) { return false; }, 1);
    EXPECT_EQ(arrivalsNamed(sim->arrivals, "balances.plist"), 1u);
    // The list was cleared under the hold, so its front is the first thing released.
    EXPECT_EQ(json(sim->arrivals.front())["arrived"], fnd::Value("userInfo"));
}

TEST_F(WatchSimSessionTest, aProgramKilledWithTransfersWaitingSendsThemAgainOnItsNextStart) {
    pair(false);
    const auto directory = watchDirectory();
    // The saved copy is written once the watch has acknowledged its transfer, a moment after it
    // arrived.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(directory / "currencies.plist") && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(fs::exists(directory / "currencies.plist"));
    ASSERT_EQ(sim->send("hold on"), "ok hold on");
    ASSERT_TRUE(program->send("txn add 9 killed").starts_with("ok"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    program->kill();
    // What the watch acknowledged stays; the balances never left.
    EXPECT_TRUE(fs::exists(directory / "currencies.plist"));
    // Forgets the pages from before the kill, so that the counts below speak of the new start
    // alone.
    sim->arrivals.clear();
    startProgram();
    // The new start listens once launched.
    program->send("profiles");
    std::string released;
    // The simulator may need a moment to reach the new program, so any other answer means "not
    // yet": up to 50 tries, 100 ms apart.
    for (int attempt = 0; attempt < 50 && released != "ok hold off"; ++attempt) {
        released = sim->send("hold off");
        if (released != "ok hold off") std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(released, "ok hold off");
    // Nothing was changed after the restart, so this page can only stem from the expense added
    // before the kill.
    ASSERT_TRUE(sim->awaitArrivals([](const auto& arrivals) { return arrivalsNamed(arrivals, "balances.plist") >= 1; }, 60));
    // The currencies had been acknowledged and saved, so the new start has no reason to send them
    // again.
    EXPECT_EQ(arrivalsNamed(sim->arrivals, "currencies.plist"), 0u);
}

TEST_F(WatchSimSessionTest, aWatchEndThatCutsAFrameShortIsDroppedAndTheNextOneServed) {
    // Another watch end: half a frame, then silence.
    const int fd = wc::connectToSocket(wc::watchSocketPath(data));
    ASSERT_GE(fd, 0);
    auto frame = wc::encodeFrame({"state", 0, fnd::Value::dictionary({{"paired", true}, {"installed", true}})});
    ASSERT_TRUE(frame.ok());
    // The header and content are cut at half the length, so the receiver is left waiting for bytes
    // that never come.
    ASSERT_EQ(::write(fd, frame->bytes(), frame->length() / 2), ssize_t(frame->length() / 2));
    // One second beyond the stall limit, so the program has had time to give up on the frame.
    std::this_thread::sleep_for(std::chrono::duration<double>(wc::Link::kStallSeconds + 1));
    // The program dropped it: its state never took, and the simulator is served.
    char byte;
    // Zero is the end of the stream, meaning the other side closed the connection; an error would
    // give -1.
    EXPECT_EQ(::read(fd, &byte, 1), 0);
    ::close(fd);
    pair();
    EXPECT_FALSE(fs::exists(data / "Library" / "WatchConnectivity" / "Inbox" / "never"));
}

}  // namespace
