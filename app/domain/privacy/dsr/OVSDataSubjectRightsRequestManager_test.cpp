/*
 * Checks what each request sends, what its completion receives and on which thread, using a client
 * that replies from threads of its own. A test scripts a reply with answer(), makes the request,
 * then runs the main loop until the completion has come. Several tests then run the loop until
 * idle, so that a second, unwanted completion would be counted too. With no scripted reply left,
 * the client answers with a connection error, which is how the tests get a transport failure.
 */
#include "app/domain/privacy/dsr/OVSDataSubjectRightsRequestManager.h"

#include <gtest/gtest.h>

#include "app/core/storage/BaseProvider.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsItemGroup.h"
#include "app/domain/privacy/dsr/testing/DataRightsTesting.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

constexpr const char* kManagerProfileKey = "6B29FC40-CA47-1067-B31D-00DD010662DA";

// Gives each test a new manager and client inside a sandbox of its own.
class DataSubjectRightsRequestManagerTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        client_ = std::make_shared<testing::ThreadedReplyClient>();
        manager_ = std::make_unique<OVSDataSubjectRightsRequestManager>(client_);
        // No key matches a local profile here, so the results do not depend on the profiles of the
        // device running the tests.
        manager_->setLocalProfiles([](const std::string&) { return nullptr; });
    }
    // Blocks still queued run while the test's objects exist. The manager goes before the client
    // because it shares ownership of it; releasing the last reference joins the reply threads, and
    // only then is the sandbox taken down.
    void TearDown() override {
        fnd::RunLoop::main().runUntilIdle();
        manager_.reset();
        client_.reset();
        SandboxTest::TearDown();
    }

    std::shared_ptr<testing::ThreadedReplyClient> client_;
    std::unique_ptr<OVSDataSubjectRightsRequestManager> manager_;
};

TEST_F(DataSubjectRightsRequestManagerTest, TheCopySendsOnlyItsActionAndArrivesOnTheMainQueue) {
    // "Common" lists no files and the profile lists one, so exactly one group is expected below.
    client_->answer(std::string(R"({"Status": 0, "Error": null, "Response": {"Data": {"Common": {"EncryptedFiles": []}, ")") +
                    kManagerProfileKey + R"(": {"Name": "Home", "EncryptedFiles": [{"FileUID": "u/a.csv"}]}}}})");
    // A plain int is enough, because the completion runs on the main thread, the same one that
    // polls it.
    int calls = 0;
    std::shared_ptr<OVSDataSubjectRightsData> copy;
    manager_->requestCopyGetWithRequestId("request-1", [&](const auto& data, const auto& error) {
        ++calls;
        EXPECT_TRUE(fnd::isMainThread());
        EXPECT_FALSE(error);
        copy = data;
    });
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return calls > 0; }));
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(calls, 1);
    const auto sent = client_->sent();
    ASSERT_EQ(sent.size(), 1u);
    // The whole dictionary is compared, so a "request-1" slipping into the parameters would fail
    // the test.
    EXPECT_EQ(sent[0], (fnd::Value::Dictionary{{"Action", fnd::Value("Copy")}}));
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->groups().size(), 1u);
    // Rooted in a new folder of the temporary directory, named by a UUID.
    const auto folder = copy->groups()[0]->groupDirectoryURL().parent_path();
    // The group's directory lies one level below the copy's folder, which itself lies directly in
    // the temporary directory.
    EXPECT_EQ(folder.parent_path(), BaseProvider::tmpPath());
    EXPECT_TRUE(fnd::isUUIDString(folder.filename().string()));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(DataSubjectRightsRequestManagerTest, EveryFailedCopyCompletesOnceWithTheRepliesError) {
    // A case without an envelope scripts nothing, so the client reports -1004 itself; the
    // interface error in the second envelope is expected to surface as code -1.
    struct Case {
        const char* what;
        std::optional<std::string> envelope;
        int64_t code;
    } cases[] = {
        {"refused connection", std::nullopt, -1004},
        {"interface error",
         R"({"Status": 1, "Response": null, "Error": {"ErrorType": "Sync/UserNotFound", "Message": "no"}})", -1},
    };
    for (const auto& c : cases) {
        if (c.envelope) {
            client_->answer(*c.envelope);
        }
        int calls = 0;
        std::optional<fnd::Error> failure;
        // Starts as true so that the check below passes only if the completion really came with
        // null data.
        bool hadData = true;
        manager_->requestCopyGetWithRequestId(std::nullopt, [&](const auto& data, const auto& error) {
            ++calls;
            EXPECT_TRUE(fnd::isMainThread());
            hadData = data != nullptr;
            failure = error;
        });
        ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return calls > 0; })) << c.what;
        fnd::RunLoop::main().runUntilIdle();
        EXPECT_EQ(calls, 1) << c.what;
        EXPECT_FALSE(hadData) << c.what;
        ASSERT_TRUE(failure) << c.what;
        EXPECT_EQ(failure->code, c.code) << c.what;
    }
}

TEST_F(DataSubjectRightsRequestManagerTest, ADeletionSucceedsOnTheRepliesThreadAndFailsOnTheMainQueue) {
    struct Case {
        std::optional<std::string> envelope;
        bool success;
    } cases[] = {
        {R"({"Status": 0, "Error": null, "Response": {}})", true},
        {R"({"Status": 1, "Response": null, "Error": {"ErrorType": "Auth/UserDeleted", "Message": "gone"}})", false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        if (c.envelope) {
            client_->answer(*c.envelope);
        }
        // Success arrives on the reply thread while the main thread polls, so these are atomics;
        // the thread id and the error are guarded by the mutex instead.
        std::atomic<int> calls{0};
        std::atomic<bool> succeeded{false};
        std::atomic<bool> onMain{false};
        std::thread::id thread;
        std::optional<fnd::Error> failure;
        std::mutex mutex;
        manager_->requestDeleteWithCompletionBlock([&](bool success, const auto& error) {
            std::lock_guard lock(mutex);
            succeeded = success;
            onMain = fnd::isMainThread();
            thread = std::this_thread::get_id();
            failure = error;
            // Counted last and under the lock: once the main thread sees the count and takes the
            // mutex, the other values are written and the completion has let go of the locals.
            ++calls;
        });
        ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return calls.load() > 0; }));
        fnd::RunLoop::main().runUntilIdle();
        std::lock_guard lock(mutex);
        EXPECT_EQ(calls.load(), 1);
        EXPECT_EQ(succeeded.load(), c.success);
        EXPECT_EQ(failure.has_value(), !c.success);
        if (c.success) {
            // The client records the thread of its latest reply, so equality shows that the
            // completion ran directly in the callback.
            EXPECT_EQ(thread, client_->replyThread());
        } else {
            EXPECT_TRUE(onMain.load());
        }
    }
    const auto sent = client_->sent();
    ASSERT_FALSE(sent.empty());
    // All three cases send the same action, so checking the first is enough.
    EXPECT_EQ(sent[0], (fnd::Value::Dictionary{{"Action", fnd::Value("Delete")}}));
}

TEST_F(DataSubjectRightsRequestManagerTest, APreparedCopyAnswersItsRequestId) {
    // The id must come through unchanged, from "RequestId" in the reply to the completion's first
    // argument.
    client_->answer(R"({"Status": 0, "Error": null, "Response": {"RequestId": "r-42"}})");
    std::optional<std::string> id;
    bool done = false;
    manager_->requestCopyPrepareWithCompletionBlock([&](const auto& requestId, const auto& error) {
        EXPECT_TRUE(fnd::isMainThread());
        EXPECT_FALSE(error);
        id = requestId;
        done = true;
    });
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return done; }));
    EXPECT_EQ(id, "r-42");
    EXPECT_EQ(client_->sent().at(0), (fnd::Value::Dictionary{{"Action", fnd::Value("Copy_Prepare")}}));
}

}  // namespace
}  // namespace orv
