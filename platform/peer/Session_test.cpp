/*
 * Exercises sessions together with the advertiser, the browser and real channels, and also against
 * a separate peer written in Python. Tests that advertise first take a private runtime folder and
 * then build an AdvertisedPeer for each side. Reports arrive on other threads, so the tests act
 * from their own thread and wait on a PeerRecorder before checking. Some counts are taken after a
 * further 100 ms, to catch a report that should not have come.
 */
#include "platform/peer/Session.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/foundation/testing/PipedProgram.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/peer/BrowserViewController.h"
#include "platform/peer/Channel.h"
#include "platform/peer/NearbyServiceAdvertiser.h"
#include "platform/peer/testing/PeerRecorder.h"

namespace mc {
namespace {

constexpr const char* kTestServiceType = "kestrix-orvane";

// One complete side of a connection: advertiser and session share a PeerID and a recorder, so
// invitations, states and data are gathered in one place. Advertising starts in the constructor,
// so a RuntimeFolderScope has to exist before it.
struct AdvertisedPeer {
    // The session holds its delegate weakly; this pointer is what keeps the recorder alive.
    std::shared_ptr<testing::PeerRecorder> recorder = std::make_shared<testing::PeerRecorder>();
    std::shared_ptr<NearbyServiceAdvertiser> advertiser;
    std::shared_ptr<Session> session;

    explicit AdvertisedPeer(const std::string& name) {
        auto peer = PeerID::make(name);
        advertiser = NearbyServiceAdvertiser::make(peer, kTestServiceType);
        advertiser->setDelegate(recorder);
        session = Session::make(peer);
        session->setDelegate(recorder);
        advertiser->startAdvertisingPeer();
    }
};

TEST(SessionTest, AnInvitedPeerConnectsOnlyOnceItsUserAcceptsAndBothShowOneCode) {
    testing::RuntimeFolderScope runtime;
    AdvertisedPeer a("A"), b("B");
    ASSERT_GT(b.advertiser->port(), 0);
    // The browser invites through A's own session, so the states that follow show up in A's
    // recorder as well.
    auto browser = std::make_shared<BrowserViewController>(kTestServiceType, a.session);
    browser->loadViewIfNeeded();
    browser->reloadFoundPeers();
    // A's own advertiser is not listed.
    ASSERT_EQ(browser->foundPeers().size(), 1u);
    EXPECT_EQ(browser->foundPeers()[0].entry.displayName, "B");

    browser->invitePeerAtIndex(0);
    ASSERT_TRUE(b.recorder->waitFor([&] { return b.recorder->invitations.size() == 1; }));
    // The code is awaited in the browser's list, not in a recorder, so the main loop is run until
    // it appears.
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return !browser->foundPeers()[0].code.empty(); }));
    const auto invitation = b.recorder->invitations[0];
    EXPECT_EQ(invitation.displayName, "A");
    // The two codes come from opposite ends of one channel and must agree.
    EXPECT_EQ(browser->foundPeers()[0].code, invitation.code);
    EXPECT_EQ(browser->foundPeers()[0].state, "Connecting");
    // Nothing passes before the answer.
    auto bPeer = PeerID::make("B", b.session->myPeerID()->uniqueId());
    // bPeer carries B's unique id, so it is the unanswered invitation that refuses the data, not
    // an unknown peer.
    EXPECT_FALSE(a.session->sendData(fnd::Data::fromString("early"), {bPeer}, SessionSendDataMode::reliable).ok());
    EXPECT_TRUE(a.session->connectedPeers().empty());

    invitation.handler(true, b.session);
    // A reports connecting first, so the wait looks at the latest state and not at whether there
    // is any.
    ASSERT_TRUE(a.recorder->waitFor([&] { return !a.recorder->states.empty() && a.recorder->states.back() == SessionState::connected; }));
    browser->reloadFoundPeers();
    EXPECT_EQ(browser->foundPeers()[0].state, "Connected");
    ASSERT_EQ(a.session->connectedPeers().size(), 1u);
    auto toB = a.session->connectedPeers();
    ASSERT_TRUE(a.session->sendData(fnd::Data::fromString("hello"), toB, SessionSendDataMode::reliable).ok());
    ASSERT_TRUE(b.recorder->waitFor([&] { return b.recorder->received.size() == 1; }));
    EXPECT_EQ(b.recorder->received[0], "hello");
    ASSERT_TRUE(b.session->sendData(fnd::Data::fromString("back"), b.session->connectedPeers(),
                                    SessionSendDataMode::reliable).ok());
    ASSERT_TRUE(a.recorder->waitFor([&] { return a.recorder->received.size() == 1; }));

    // Only A disconnects, yet both sides have to report it: A for its own close, B because the
    // channel ended.
    a.session->disconnect();
    ASSERT_TRUE(b.recorder->waitFor([&] { return b.recorder->count(SessionState::notConnected) == 1; }));
    ASSERT_TRUE(a.recorder->waitFor([&] { return a.recorder->count(SessionState::notConnected) == 1; }));
    // Leaves time for a second report; both counts must still be 1 afterwards.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(a.recorder->count(SessionState::notConnected), 1u);
    EXPECT_EQ(b.recorder->count(SessionState::notConnected), 1u);
}

TEST(SessionTest, ADeclinedOrDroppedInvitationNeverConnects) {
    // An invitation can fail by a plain refusal or because its handler is destroyed without an
    // answer. A must see the same result both times.
    for (bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "dropped unanswered" : "declined");
        testing::RuntimeFolderScope runtime;
        AdvertisedPeer a("A"), b("B");
        auto bPeer = PeerID::make("B", b.session->myPeerID()->uniqueId());
        // No listener for the code is given; invitePeer checks onCode before calling it.
        ASSERT_TRUE(a.session->invitePeer(bPeer, b.advertiser->port(), nullptr));
        ASSERT_TRUE(b.recorder->waitFor([&] { return b.recorder->invitations.size() == 1; }));
        if (dropped) {
            // Clearing the list destroys the recorded handler unanswered. The lock is needed
            // because the recorder's callbacks fill the same list from another thread.
            std::lock_guard lock(b.recorder->mutex);
            b.recorder->invitations.clear();
        } else {
            b.recorder->invitations[0].handler(false, b.session);
        }
        // A goes from connecting straight to notConnected, with no connected in between.
        ASSERT_TRUE(a.recorder->waitFor([&] { return a.recorder->count(SessionState::notConnected) == 1; }));
        EXPECT_EQ(a.recorder->count(SessionState::connected), 0u);
        EXPECT_TRUE(b.session->connectedPeers().empty());
    }
}

TEST(SessionTest, AdvertisingPublishesItsPortUntilItStops) {
    testing::RuntimeFolderScope runtime;
    AdvertisedPeer a("A");
    auto folder = DiscoveryFolder::forServiceType(kTestServiceType);
    ASSERT_TRUE(folder.ok());
    auto listed = folder->entries();
    // The folder is private to this test and only A advertises, so exactly one entry is expected.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].port, a.advertiser->port());
    EXPECT_EQ(listed[0].id, a.advertiser->myPeerID()->uniqueId());
    // Stopping has to withdraw the entry and also set the port back to 0.
    a.advertiser->stopAdvertisingPeer();
    EXPECT_TRUE(folder->entries().empty());
    EXPECT_EQ(a.advertiser->port(), 0);

    // This service type is refused, and the refusal comes as a delegate report and not as a return
    // value, so the test waits for it.
    auto wrong = NearbyServiceAdvertiser::make(PeerID::make("W"), "Not A Type");
    wrong->setDelegate(a.recorder);
    wrong->startAdvertisingPeer();
    ASSERT_TRUE(a.recorder->waitFor([&] { return a.recorder->failures.size() == 1; }));
    EXPECT_FALSE(wrong->isAdvertising());
}

// Another implementation of the README's handshake and frames (testing/ChannelPeer.py)
// invites this side's advertiser.
TEST(SessionTest, AnIndependentPeerConnectsOnTheSameCodeAndBrokenFramesEndIt) {
    // An empty interpreter path skips the test instead of failing it.
    if (std::string(ORVANE_PYTHON).empty()) GTEST_SKIP() << "no Python";
    // One run of the script: the mode it is given, whether B accepts, the answer line it should
    // print, the data B should receive and the number of notConnected reports B should make.
    struct PythonCase {
        const char* mode;
        bool accept;
        const char* answer;
        std::vector<std::string> received;
        size_t notConnected;
    };
    // Tampering delivers nothing and ends the link, giving one notConnected. A replay delivers
    // "one" first and ends the link on the repeat. A declined invitation never reaches B's
    // session, so its count stays 0.
    const std::vector<PythonCase> cases = {
        {"data", true, "answer accept", {"one", "two"}, 0},
        {"tamper", true, "answer accept", {}, 1},
        {"replay", true, "answer accept", {"one"}, 1},
        {"data", false, "answer decline", {}, 0},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::string(testCase.mode) + (testCase.accept ? " accepted" : " declined"));
        testing::RuntimeFolderScope runtime;
        AdvertisedPeer b("B");
        auto program = fnd::testing::startPipedProgram(
            ORVANE_PYTHON, {ORVANE_PEER_SCRIPT, std::to_string(b.advertiser->port()), "Py", testCase.mode}, {});
        ASSERT_GT(program.pid, 0);
        fnd::testing::PipedLines lines(program.output);
        // The script's lines are read in a fixed order: the code, then the answer, then "sent" if
        // it was accepted.
        auto code = lines.next(10);
        ASSERT_TRUE(code.has_value());
        ASSERT_TRUE(b.recorder->waitFor([&] { return b.recorder->invitations.size() == 1; }));
        EXPECT_EQ(*code, "code " + b.recorder->invitations[0].code);
        EXPECT_EQ(b.recorder->invitations[0].displayName, "Py");
        b.recorder->invitations[0].handler(testCase.accept, b.session);
        EXPECT_EQ(lines.next(10).value_or(""), testCase.answer);
        if (testCase.accept) {
            EXPECT_EQ(lines.next(10).value_or(""), "sent");
            // At least, not exactly, so that a surplus also ends the wait; the exact comparisons
            // below then fail at once rather than after a time-out.
            ASSERT_TRUE(b.recorder->waitFor([&] {
                return b.recorder->received.size() >= testCase.received.size() &&
                       b.recorder->count(SessionState::notConnected) >= testCase.notConnected;
            }));
            // A frame wrongly let through after the expected ones would arrive during this pause.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::lock_guard lock(b.recorder->mutex);
            EXPECT_EQ(b.recorder->received, testCase.received);
        }
        EXPECT_EQ(b.recorder->count(SessionState::notConnected), testCase.notConnected);
        // Comes after the count on purpose: in the accepted "data" case the link is still up, and
        // closing it adds a notConnected.
        b.session->disconnect();
        ::close(program.input);
        ::kill(program.pid, SIGTERM);
        ::waitpid(program.pid, nullptr, 0);
        ::close(program.output);
    }
}

TEST(SessionTest, APairMadeForTestsIsConnectedBothWays) {
    auto a = Session::make(PeerID::make("A"));
    auto b = Session::make(PeerID::make("B"));
    auto aRecorder = std::make_shared<testing::PeerRecorder>();
    auto bRecorder = std::make_shared<testing::PeerRecorder>();
    a->setDelegate(aRecorder);
    b->setDelegate(bRecorder);
    Session::connectPair(a, b);
    // B is connected when connectPair returns, but A only once the accept frame has arrived, hence
    // the wait.
    ASSERT_TRUE(aRecorder->waitFor([&] { return aRecorder->count(SessionState::connected) == 1; }));
    ASSERT_EQ(b->connectedPeers().size(), 1u);
    EXPECT_EQ(a->confirmationCode(*a->connectedPeers()[0]), b->confirmationCode(*b->connectedPeers()[0]));
    // Larger than a frame: refused before anything is sent.
    fnd::Data tooLarge(std::vector<uint8_t>(Session::maximumDataLength() + 1));
    EXPECT_FALSE(a->sendData(tooLarge, a->connectedPeers(), SessionSendDataMode::reliable).ok());
    // Exactly the limit must go through and arrive whole, where one byte more was refused above.
    fnd::Data largest(std::vector<uint8_t>(Session::maximumDataLength(), 7));
    ASSERT_TRUE(a->sendData(largest, a->connectedPeers(), SessionSendDataMode::reliable).ok());
    ASSERT_TRUE(bRecorder->waitFor([&] { return bRecorder->received.size() == 1; }));
    EXPECT_EQ(bRecorder->received[0].size(), Session::maximumDataLength());
    // A delegate removed hears nothing more.
    b->setDelegate({});
    a->disconnect();
    ASSERT_TRUE(aRecorder->waitFor([&] { return aRecorder->count(SessionState::notConnected) == 1; }));
    // B's side closes too; the pause gives its report time to arrive if it were wrongly delivered.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(bRecorder->count(SessionState::notConnected), 0u);
}

}  // namespace
}  // namespace mc
