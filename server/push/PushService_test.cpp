#include "server/push/PushService.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "server/common/RequestLog.h"
#include "server/common/testing/TestServer.h"
#include "server/store/testing/StoreFixture.h"

extern char** environ;

namespace orvc {
namespace {

using nlohmann::json;
using testing::shellQuote;

struct Device {
    std::string token;
    std::string secret;
};

// A device's stream read by curl into a file, as a separate process that can be killed.
class StreamReader {
public:
    StreamReader(const testing::TestServer& server, const std::string& secret,
                 std::filesystem::path file)
        : file_(std::move(file)) {
        const std::string caFile = server.caFile();
        const std::string url = server.url() + "/push/v1/stream";
        const std::string authorization = "Authorization: Bearer " + secret;
        std::vector<std::string> args = {"curl", "-sS", "-N", "--cacert", caFile,
                                         "-H", authorization, "-o", file_.string(), url};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::ofstream(file_).close();
        EXPECT_EQ(::posix_spawnp(&pid_, "curl", nullptr, nullptr, argv.data(), environ), 0);
    }
    ~StreamReader() { kill(); }

    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    // Whether curl still runs (the stream is open).
    bool running() {
        int status = 0;
        return pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0;
    }
    // The lines read so far.
    std::vector<std::string> lines() const {
        std::ifstream in(file_);
        std::vector<std::string> out;
        std::string line;
        while (std::getline(in, line)) out.push_back(line);
        return out;
    }
    // The payloads (lines other than heartbeats) read so far.
    std::vector<json> payloads() const {
        std::vector<json> out;
        for (const auto& line : lines()) {
            const json parsed = json::parse(line, nullptr, false);
            if (parsed.is_object() && parsed.contains("payload")) out.push_back(parsed["payload"]);
        }
        return out;
    }
    // Waits up to 5 s until `ready` holds.
    template <typename Ready>
    bool waitFor(Ready ready) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            if (ready()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return ready();
    }

private:
    std::filesystem::path file_;
    pid_t pid_ = -1;
};

// The test's store in front of the real one: a statement of push delivery whose text holds
// `failing` throws, `failAfter` matching statements from now on (the ones before it run), as a
// store that fails or a server that dies at that statement would leave it.
class FaultyStore final : public SqlStore {
public:
    explicit FaultyStore(SqlStore& inner) : inner_(inner) {}

    void failAt(std::string failing, int failAfter = 0) {
        std::lock_guard lock(mutex_);
        failing_ = std::move(failing);
        passes_ = failAfter;
    }
    void heal() { failAt({}); }
    int failures() const { return failures_.load(); }
    // Runs `between` once, outside any transaction, when the thread that next runs a statement
    // holding `after` begins its following transaction: what another writer does in the gap
    // between two transactions of delivery.
    void betweenTransactionsAfter(std::string after, std::function<void()> between) {
        std::lock_guard lock(mutex_);
        after_ = std::move(after);
        between_ = std::move(between);
    }

    std::string backend() const override { return inner_.backend(); }
    std::string blobType() const override { return inner_.blobType(); }

protected:
    void runOnce(const std::function<void(SqlTransaction&)>& fn, Isolation isolation) override {
        std::function<void()> between;
        {
            std::lock_guard lock(mutex_);
            if (armedThread_ == std::this_thread::get_id()) {
                between = std::move(between_);
                between_ = nullptr;
                armedThread_ = {};
            }
        }
        if (between) between();
        inner_.transaction(
            [&](SqlTransaction& tx) {
                Transaction faulty(*this, tx);
                fn(faulty);
            },
            isolation);
    }

private:
    class Transaction final : public SqlTransaction {
    public:
        Transaction(FaultyStore& store, SqlTransaction& inner) : store_(store), inner_(inner) {}
        std::int64_t exec(std::string_view sql, const SqlParams& params) override {
            store_.check(sql);
            return inner_.exec(sql, params);
        }
        SqlRows query(std::string_view sql, const SqlParams& params) override {
            store_.check(sql);
            return inner_.query(sql, params);
        }
        void execScript(std::string_view sql) override { inner_.execScript(sql); }

    private:
        FaultyStore& store_;
        SqlTransaction& inner_;
    };

    void check(std::string_view sql) {
        std::lock_guard lock(mutex_);
        if (between_ && !after_.empty() && sql.find(after_) != std::string_view::npos) {
            after_.clear();
            armedThread_ = std::this_thread::get_id();
        }
        if (failing_.empty() || sql.find(failing_) == std::string_view::npos) return;
        if (passes_ > 0) {
            --passes_;
            return;
        }
        ++failures_;
        throw SqlError("the store failed (test)");
    }

    SqlStore& inner_;
    std::mutex mutex_;
    std::string failing_;
    int passes_ = 0;
    std::string after_;
    std::function<void()> between_;
    std::thread::id armedThread_;
    std::atomic<int> failures_{0};
};

class PushServiceTest : public testing::StoreBackendTest {
protected:
    void SetUp() override {
        StoreBackendTest::SetUp();
        if (IsSkipped()) return;
        PushSettings settings;
        settings.heartbeatSeconds = 1;
        faulty_ = std::make_unique<FaultyStore>(store());
        push_ = std::make_unique<PushService>(*faulty_, test_.server().clock(), settings);
        push_->registerWith(test_.server());
        test_.start();
    }
    void TearDown() override {
        test_.server().stop();
        test_.server().wait();
        push_.reset();
        StoreBackendTest::TearDown();
    }

    Device registerDevice() {
        auto reply = test_.client()->Post("/push/v1/devices", "", "application/json");
        EXPECT_TRUE(reply && reply->status == 200);
        const json body = json::parse(reply->body);
        return {body["token"], body["secret"]};
    }
    int controlPush(const json& body) { return test_.control("POST", "/push", body.dump())->status; }
    std::unique_ptr<StreamReader> openStream(const Device& device, const std::string& name) {
        auto reader = std::make_unique<StreamReader>(test_, device.secret, folder_.path() / name);
        // The stream opens with a heartbeat.
        EXPECT_TRUE(reader->waitFor([&] { return !reader->lines().empty(); })) << name;
        return reader;
    }

    // The ids of the pushes a stream brought, in order.
    static std::vector<std::string> pushIds(const StreamReader& reader) {
        std::vector<std::string> ids;
        for (const auto& line : reader.lines()) {
            const json parsed = json::parse(line, nullptr, false);
            if (parsed.is_object() && parsed.contains("id")) ids.push_back(parsed["id"]);
        }
        return ids;
    }

    testing::TemporaryFolder folder_;
    testing::TestServer test_;
    std::unique_ptr<FaultyStore> faulty_;
    std::unique_ptr<PushService> push_;
};

TEST_P(PushServiceTest, APushReachesItsDeviceOnlyAndWaitsInOrderWhileItIsAway) {
    const Device a = registerDevice();
    const Device b = registerDevice();
    EXPECT_TRUE(std::all_of(a.token.begin(), a.token.end(), ::isxdigit));
    EXPECT_EQ(a.token.size(), 64u);
    EXPECT_NE(a.token, b.token);
    auto streamA = openStream(a, "a1");
    auto streamB = openStream(b, "b1");

    EXPECT_EQ(controlPush({{"token", a.token}, {"payload", {{"n", 1}}}}), 200);
    EXPECT_EQ(push_->send(a.token, R"({"n": 2})"), PushSendResult::Queued);
    ASSERT_TRUE(streamA->waitFor([&] { return streamA->payloads().size() == 2; }));
    EXPECT_EQ(streamA->payloads()[0], json({{"n", 1}}));
    EXPECT_EQ(streamA->payloads()[1], json({{"n", 2}}));
    // Heartbeats keep coming on an idle stream (a second here).
    EXPECT_TRUE(streamB->waitFor([&] { return streamB->lines().size() >= 2; }));
    EXPECT_TRUE(streamB->payloads().empty()) << "B hears nothing of A's pushes";

    // A goes away; what is sent meanwhile arrives in order when it is back.
    streamA->kill();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int n = 3; n <= 5; ++n) {
        EXPECT_EQ(push_->send(a.token, json({{"n", n}}).dump()), PushSendResult::Queued);
    }
    auto again = openStream(a, "a2");
    ASSERT_TRUE(again->waitFor([&] { return again->payloads().size() == 3; }))
        << again->lines().size();
    for (int n = 3; n <= 5; ++n) EXPECT_EQ(again->payloads()[n - 3]["n"], n);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(again->payloads().size(), 3u) << "each push goes out once";

    // A second stream of a device ends the first.
    auto third = openStream(a, "a3");
    EXPECT_TRUE(again->waitFor([&] { return !again->running(); }));
    EXPECT_TRUE(third->running());
}

TEST_P(PushServiceTest, QueuesKeepTheNewestForADayAndRefuseBadPushes) {
    const Device a = registerDevice();
    for (int n = 1; n <= 105; ++n) {
        ASSERT_EQ(push_->send(a.token, json({{"n", n}}).dump()), PushSendResult::Queued);
    }
    // Sent a day ago: dropped when the device connects.
    test_.server().clock().setOffsetSeconds(-(24 * 60 * 60 + 10));
    push_->send(a.token, R"({"old": true})");
    test_.server().clock().setOffsetSeconds(0);
    auto stream = openStream(a, "q");
    ASSERT_TRUE(stream->waitFor([&] { return stream->payloads().size() >= 99; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto payloads = stream->payloads();
    ASSERT_EQ(payloads.size(), 99u) << "the newest 100, less the day-old one";
    EXPECT_EQ(payloads.front()["n"], 7);
    EXPECT_EQ(payloads.back()["n"], 105);

    const std::string big = R"({"x":")" + std::string(4096, 'x') + R"("})";
    const std::string justFits = R"({"x":")" + std::string(4096 - 8, 'x') + R"("})";
    ASSERT_EQ(justFits.size(), 4096u);
    EXPECT_EQ(push_->send(a.token, justFits), PushSendResult::Queued);
    EXPECT_EQ(push_->send(a.token, big), PushSendResult::BadPayload);
    EXPECT_EQ(push_->send(a.token, "[1]"), PushSendResult::BadPayload);
    EXPECT_EQ(push_->send(a.token, "{"), PushSendResult::BadPayload);
    EXPECT_EQ(push_->send(std::string(64, '0'), "{}"), PushSendResult::UnknownToken);
    EXPECT_EQ(controlPush({{"token", a.token}, {"payload", {{"x", std::string(4096, 'x')}}}}),
              400);
    EXPECT_EQ(controlPush({{"token", a.token}, {"payload", "text"}}), 400);
    EXPECT_EQ(controlPush({{"token", std::string(64, '0')}, {"payload", json::object()}}), 404);
}

// A burst goes in as one: each push answered as a single send would be (queued, an unknown
// token, a bad payload), the queued ones delivered to their own devices in the burst's order,
// and a device's queue kept to its newest 100 within the burst too.
TEST_P(PushServiceTest, ABurstIsQueuedAsItsPushesOneByOneWouldBe) {
    const Device a = registerDevice();
    const Device b = registerDevice();
    const std::string stranger(64, '0');
    const std::vector<std::pair<std::string, std::string>> burst = {
        {a.token, R"({"n": 1})"}, {b.token, R"({"m": 1})"}, {stranger, "{}"},
        {a.token, "[1]"},         {a.token, R"({"n": 2})"},
    };
    EXPECT_EQ(push_->send(burst),
              (std::vector<PushSendResult>{PushSendResult::Queued, PushSendResult::Queued,
                                           PushSendResult::UnknownToken, PushSendResult::BadPayload,
                                           PushSendResult::Queued}));
    auto streamA = openStream(a, "a");
    auto streamB = openStream(b, "b");
    ASSERT_TRUE(streamA->waitFor([&] { return streamA->payloads().size() >= 2; }));
    ASSERT_TRUE(streamB->waitFor([&] { return !streamB->payloads().empty(); }));
    EXPECT_EQ(streamA->payloads(), (std::vector<json>{{{"n", 1}}, {{"n", 2}}}));
    EXPECT_EQ(streamB->payloads(), (std::vector<json>{{{"m", 1}}}));

    // Delivered while the stream is open, in order, and once each: the next push's run reads
    // only what came after the runs written before it.
    std::vector<std::pair<std::string, std::string>> more;
    for (int n = 3; n <= 7; ++n) more.emplace_back(a.token, json({{"n", n}}).dump());
    push_->send(more);
    ASSERT_TRUE(streamA->waitFor([&] { return streamA->payloads().size() >= 7; }));
    push_->send(a.token, R"({"n": 8})");
    ASSERT_TRUE(streamA->waitFor([&] { return streamA->payloads().size() >= 8; }));
    std::vector<json> expected;
    for (int n = 1; n <= 8; ++n) expected.push_back({{"n", n}});
    EXPECT_EQ(streamA->payloads(), expected);

    std::vector<std::pair<std::string, std::string>> flood;
    for (int n = 1; n <= 105; ++n) flood.emplace_back(b.token, json({{"f", n}}).dump());
    streamB->kill();
    push_->send(flood);
    auto backB = openStream(b, "b-again");
    ASSERT_TRUE(backB->waitFor([&] { return backB->payloads().size() >= 100; }));
    const auto payloads = backB->payloads();
    ASSERT_EQ(payloads.size(), 100u);
    EXPECT_EQ(payloads.front()["f"], 6);
    EXPECT_EQ(payloads.back()["f"], 105);
}

// A burst is queued whole or not at all: a store that fails at any of its statements leaves
// none of its pushes behind (the device hears neither a part of it nor a push twice when the
// burst is sent again), and a burst committed before the server died is delivered by the next
// server on the same store, each push once and in order.
TEST_P(PushServiceTest, ABurstIsQueuedWholeOrNotAtAllAndOutlivesTheServer) {
    const Device a = registerDevice();
    const Device b = registerDevice();
    std::vector<std::pair<std::string, std::string>> burst;
    for (int n = 1; n <= 6; ++n) {
        burst.emplace_back(n % 2 != 0 ? a.token : b.token, json({{"n", n}}).dump());
    }
    struct Failure {
        const char* statement;
        int after;  // matching statements that run first
    };
    const Failure failures[] = {
        {"SELECT 1 FROM push_devices", 1},        // the second device's check
        {"INSERT INTO push_pending", 0},          // the first push
        {"INSERT INTO push_pending", 4},          // the fifth push
        {"ORDER BY seq DESC LIMIT 1 OFFSET", 5},  // the last push's trim
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(std::string(failure.statement) + " after " + std::to_string(failure.after));
        faulty_->failAt(failure.statement, failure.after);
        EXPECT_THROW(push_->send(burst), SqlError);
        faulty_->heal();
        EXPECT_EQ(sqlInt(store().read("SELECT COUNT(*) FROM push_pending")[0][0]), 0);
    }
    EXPECT_EQ(faulty_->failures(), 4);
    EXPECT_EQ(push_->send(burst), std::vector<PushSendResult>(6, PushSendResult::Queued));

    // The server dies before either device opens its stream; the next one, on the same store,
    // delivers what was committed.
    test_.server().stop();
    test_.server().wait();
    push_.reset();
    const auto store = backend().reopen();
    testing::TestServer next;
    PushSettings settings;
    settings.heartbeatSeconds = 1;
    PushService again(*store, next.server().clock(), settings);
    again.registerWith(next.server());
    next.start();
    StreamReader streamA(next, a.secret, folder_.path() / "a");
    StreamReader streamB(next, b.secret, folder_.path() / "b");
    ASSERT_TRUE(streamA.waitFor([&] { return streamA.payloads().size() >= 3; }));
    ASSERT_TRUE(streamB.waitFor([&] { return streamB.payloads().size() >= 3; }));
    // Heartbeats go on; nothing more comes.
    ASSERT_TRUE(streamA.waitFor([&] { return streamA.lines().size() >= 5; }));
    EXPECT_EQ(streamA.payloads(), (std::vector<json>{{{"n", 1}}, {{"n", 3}}, {{"n", 5}}}));
    EXPECT_EQ(streamB.payloads(), (std::vector<json>{{{"n", 2}}, {{"n", 4}}, {{"n", 6}}}));
    streamA.kill();
    streamB.kill();
    next.server().stop();
    next.server().wait();
}

// A run whose removal fails after it was written ends the stream and leaves the run waiting:
// the device's next stream brings the same pushes (the same ids) once more, and later pushes
// after them, nothing lost. A run removed is never brought again.
TEST_P(PushServiceTest, ARunWhoseRemovalFailsIsBroughtAgainWithItsIds) {
    const Device a = registerDevice();
    std::vector<std::pair<std::string, std::string>> burst;
    for (int n = 1; n <= 4; ++n) burst.emplace_back(a.token, json({{"n", n}}).dump());
    push_->send(burst);
    faulty_->failAt("DELETE FROM push_pending WHERE token = $1 AND seq <=");
    auto first = openStream(a, "first");
    ASSERT_TRUE(first->waitFor([&] { return !first->running(); })) << "the stream ends";
    faulty_->heal();
    EXPECT_EQ(faulty_->failures(), 1);
    const auto written = pushIds(*first);
    ASSERT_EQ(written.size(), 4u);

    push_->send(a.token, R"({"n": 5})");
    auto second = openStream(a, "second");
    ASSERT_TRUE(second->waitFor([&] { return second->payloads().size() >= 5; }));
    auto ids = pushIds(*second);
    ASSERT_EQ(ids.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 4), written);
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(second->payloads()[n - 1]["n"], n);
    second->kill();

    auto third = openStream(a, "third");
    ASSERT_TRUE(third->waitFor([&] { return third->lines().size() >= 2; }));
    EXPECT_TRUE(third->payloads().empty()) << "a removed run is not brought again";
}

// A device's queue empties while its stream writes a run (the run's pushes expire, a day having
// passed) and a new push comes, taking the first sequence number again: removing the written
// run leaves that push, which the stream brings next.
TEST_P(PushServiceTest, APushQueuedWhileARunIsWrittenIsNotRemovedWithTheRun) {
    const Device a = registerDevice();
    std::vector<std::pair<std::string, std::string>> burst;
    for (int n = 1; n <= 3; ++n) burst.emplace_back(a.token, json({{"n", n}}).dump());
    push_->send(burst);
    std::atomic<bool> sentBetween{false};
    faulty_->betweenTransactionsAfter("SELECT seq, push_id, payload FROM push_pending", [&] {
        test_.server().clock().setOffsetSeconds(24 * 60 * 60 + 10);
        EXPECT_EQ(push_->send(a.token, R"({"n": 4})"), PushSendResult::Queued);
        EXPECT_EQ(sqlInt(store()
                             .read("SELECT MIN(seq) FROM push_pending WHERE token = $1", {a.token})
                             .at(0)[0]),
                  1)
            << "the new push took the first number again";
        sentBetween = true;
    });
    auto stream = openStream(a, "s");
    ASSERT_TRUE(stream->waitFor([&] { return stream->payloads().size() >= 4; }))
        << "brought " << stream->payloads().size() << " of 4";
    EXPECT_TRUE(sentBetween);
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(stream->payloads()[n - 1]["n"], n);
    stream->kill();
    test_.server().clock().setOffsetSeconds(0);
}

TEST_P(PushServiceTest, StreamsAndRemovalNeedTheDevicesSecretWhichNoLogShows) {
    const Device a = registerDevice();
    const Device b = registerDevice();
    const auto statusOf = [](const std::string& out) {
        return std::stoi(out.substr(out.rfind('\n') + 1));
    };
    const std::string stream = shellQuote(test_.url() + "/push/v1/stream");
    EXPECT_EQ(statusOf(test_.curl(stream).out), 401);
    EXPECT_EQ(statusOf(test_.curl("-H 'Authorization: Bearer " + std::string(64, 'f') + "' " +
                                  stream)
                           .out),
              401);
    EXPECT_EQ(statusOf(test_.curl("-H " + shellQuote("Authorization: Bearer " + a.token) + " " +
                                  stream)
                           .out),
              401)
        << "the token is not the secret";
    const auto removeA = [&](const std::string& secret) {
        return statusOf(test_.curl("-X DELETE -H " +
                                   shellQuote("Authorization: Bearer " + secret) + " " +
                                   shellQuote(test_.url() + "/push/v1/devices/" + a.token))
                            .out);
    };
    EXPECT_EQ(removeA(b.secret), 401) << "another device's secret removes nothing";
    EXPECT_EQ(push_->send(a.token, "{}"), PushSendResult::Queued);
    EXPECT_EQ(removeA(a.secret), 200);
    EXPECT_EQ(push_->send(a.token, "{}"), PushSendResult::UnknownToken);
    EXPECT_EQ(removeA(a.secret), 401);

    // The server stops with a stream open: the stream ends.
    auto open = openStream(b, "b");
    test_.server().stop();
    test_.server().wait();
    EXPECT_TRUE(open->waitFor([&] { return !open->running(); }));

    const std::string log = readWholeFile(test_.server().requestLog().file()).value();
    for (const std::string& secret : {a.token, a.secret, b.token, b.secret}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, PushServiceTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST(PushSettings, ReadsTheHeartbeatAndRefusesMalformedOnes) {
    EXPECT_EQ(PushSettings::fromSettingsJson("{}").heartbeatSeconds, 25);
    EXPECT_EQ(PushSettings::fromSettingsJson(R"({"push": {"heartbeatSeconds": 2}})")
                  .heartbeatSeconds,
              2);
    for (const char* bad : {"[]", R"({"push": 1})", R"({"push": {"heartbeatSeconds": 0}})",
                            R"({"push": {"heartbeatSeconds": "5"}})"}) {
        EXPECT_THROW(PushSettings::fromSettingsJson(bad), std::invalid_argument) << bad;
    }
}

}  // namespace
}  // namespace orvc
