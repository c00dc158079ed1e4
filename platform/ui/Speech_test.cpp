/*
 * Drives the speech recogniser through SpeechScript, which plays both the user and the service,
 * and the audio engine through AudioScript. A typical test starts a task, lets the script say
 * words or errors, and compares what the task's handler wrote down as short strings. Handlers run
 * on the recogniser's queue, so collected answers are read after waitForAnswers() has drained it.
 * The scripts' state is static and shared between tests, which is why the fixture resets it before
 * and after each one.
 */
#include "platform/ui/Speech.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/AudioEngine.h"

namespace ui {
namespace {

// What a task's handler received, with the thread it ran on.
struct Answers {
    // Guards seen and threads, which the handler writes on the recogniser's queue while list()
    // reads on the test's thread.
    std::mutex mutex;
    std::vector<std::string> seen;
    std::vector<std::thread::id> threads;

    // The returned closure holds a plain pointer to this object, so an Answers must stay alive
    // until its task has delivered its last answer. An error wins over a result that comes with
    // it.
    SpeechRecognitionTask::ResultHandler handler() {
        return [this](std::shared_ptr<SpeechRecognitionResult> result,
                      std::optional<fnd::Error> error) {
            std::lock_guard lock(mutex);
            threads.push_back(std::this_thread::get_id());
            if (error) {
                seen.push_back("error " + error->domain + " " + std::to_string(error->code));
            } else if (result) {
                seen.push_back((result->isFinal() ? "final " : "partial ") +
                               result->bestTranscription());
            }
        };
    }
    std::vector<std::string> list() {
        // Waits before taking the lock: the handler needs the same mutex, so waiting with it held
        // would block both threads for good.
        SpeechScript::waitForAnswers();
        std::lock_guard lock(mutex);
        return seen;
    }
};

class SpeechTest : public ::testing::Test {
protected:
    void SetUp() override {
        SpeechScript::reset();
        AudioScript::reset();
    }
    void TearDown() override {
        SpeechScript::reset();
        AudioScript::reset();
    }

    // The task refers to its request weakly, so the fixture's member keeps the request at hand for
    // endAudio(). A second start() replaces it, and endAudio() then ends the newer request.
    std::shared_ptr<SpeechRecognitionTask> start(Answers& answers, bool partial = true) {
        request = std::make_shared<SpeechAudioBufferRecognitionRequest>();
        request->setShouldReportPartialResults(partial);
        return recognizer.recognitionTaskWithRequest(request, answers.handler());
    }

    SpeechRecognizer recognizer{"en-US"};
    std::shared_ptr<SpeechAudioBufferRecognitionRequest> request;
};

TEST_F(SpeechTest, PermissionIsAskedOnceAndAnsweredOffTheCallingThread) {
    struct Case {
        SpeechAuthorizationStatus status;
        SpeechAuthorizationStatus answer;
        SpeechAuthorizationStatus expected;
        bool prompted;
    };
    // A prompt belongs to the undetermined rows. In the other two the scripted answer differs from
    // the status, so taking it by mistake would show up against expected.
    const Case cases[] = {
        {SpeechAuthorizationStatus::NotDetermined, SpeechAuthorizationStatus::Authorized,
         SpeechAuthorizationStatus::Authorized, true},
        {SpeechAuthorizationStatus::NotDetermined, SpeechAuthorizationStatus::Denied,
         SpeechAuthorizationStatus::Denied, true},
        {SpeechAuthorizationStatus::Restricted, SpeechAuthorizationStatus::Authorized,
         SpeechAuthorizationStatus::Restricted, false},
        {SpeechAuthorizationStatus::Authorized, SpeechAuthorizationStatus::Denied,
         SpeechAuthorizationStatus::Authorized, false},
    };
    for (const auto& c : cases) {
        // Without this the second row would still count the prompt of the first and see 2 instead
        // of 1.
        SpeechScript::reset();
        SpeechScript::setAuthorizationStatus(c.status);
        SpeechScript::setAuthorizationAnswer(c.answer);
        std::optional<SpeechAuthorizationStatus> got;
        std::thread::id thread;
        SpeechRecognizer::requestAuthorization([&](SpeechAuthorizationStatus status) {
            got = status;
            thread = std::this_thread::get_id();
        });
        // The handler writes got and thread by reference, so it has to have run before they are
        // read and before this turn of the loop ends.
        SpeechScript::waitForAnswers();
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, c.expected);
        EXPECT_NE(thread, std::this_thread::get_id());
        EXPECT_EQ(SpeechRecognizer::authorizationStatus(), c.expected);
        EXPECT_EQ(SpeechScript::prompts().size(), c.prompted ? 1u : 0u);
    }
}

TEST_F(SpeechTest, PartialThenFinalEndsTheTask) {
    Answers answers;
    auto task = start(answers);
    EXPECT_TRUE(SpeechScript::speakPartial("parking"));
    EXPECT_TRUE(SpeechScript::speak("parking 100"));
    // Nothing runs any more: later words reach no one.
    EXPECT_FALSE(SpeechScript::speak("late"));
    EXPECT_FALSE(SpeechScript::fail(kAssistantErrorServiceUnavailable));
    request->endAudio();
    EXPECT_EQ(answers.list(), (std::vector<std::string>{"partial parking", "final parking 100"}));
    EXPECT_TRUE(task->isFinished());
    for (auto thread : answers.threads) {
        EXPECT_NE(thread, std::this_thread::get_id());
    }
}

TEST_F(SpeechTest, EndOfAudioAnswersWithWhatWasHeard) {
    {
        // Nothing said: the recogniser answers "nothing heard".
        Answers answers;
        // The returned task is dropped at once and the answer still arrives: a caller need not
        // keep the task to hear from it.
        start(answers);
        request->endAudio();
        EXPECT_EQ(answers.list(), (std::vector<std::string>{"error kAFAssistantErrorDomain 203"}));
    }
    {
        // Something said: the last words become the final result.
        Answers answers;
        start(answers);
        SpeechScript::speakPartial("salary 2500");
        request->endAudio();
        request->endAudio();
        EXPECT_EQ(answers.list(),
                  (std::vector<std::string>{"partial salary 2500", "final salary 2500"}));
    }
    {
        // Without partial results the words still make the final one.
        Answers answers;
        start(answers, false);
        // With partial results off the words are remembered but not handed over, so the final
        // answer is the first one the handler sees.
        SpeechScript::speakPartial("coffee 3");
        request->endAudio();
        EXPECT_EQ(answers.list(), (std::vector<std::string>{"final coffee 3"}));
    }
}

// Held answers reach no one until they are released, then arrive in the order they were
// asked for; a reset lets go of what is still held.
TEST_F(SpeechTest, HeldAnswersArriveInOrderWhenReleased) {
    Answers answers;
    auto task = start(answers);
    SpeechScript::holdAnswers();
    EXPECT_TRUE(SpeechScript::speakPartial("fuel"));
    EXPECT_TRUE(SpeechScript::speak("fuel 40"));
    // The task counts as finished as soon as the final words are spoken, although its handler has
    // not been told yet.
    EXPECT_TRUE(task->isFinished());
    EXPECT_TRUE(answers.list().empty());
    SpeechScript::releaseAnswers();
    EXPECT_EQ(answers.list(), (std::vector<std::string>{"partial fuel", "final fuel 40"}));

    Answers later;
    start(later);
    SpeechScript::holdAnswers();
    request->endAudio();
    EXPECT_TRUE(later.list().empty());
    // The reset hands the held answer over instead of discarding it: the 203 error arrives
    // afterwards.
    SpeechScript::reset();
    EXPECT_EQ(later.list(), (std::vector<std::string>{"error kAFAssistantErrorDomain 203"}));
}

TEST_F(SpeechTest, CancelTellsARunningTaskOnceAndNeverWaitsOnTheQueue) {
    Answers answers;
    auto task = start(answers);
    task->cancel();
    task->cancel();
    EXPECT_FALSE(SpeechScript::hasRunningTask());
    EXPECT_FALSE(SpeechScript::speak("after"));
    request->endAudio();
    EXPECT_EQ(answers.list(), (std::vector<std::string>{"error kAFAssistantErrorDomain 216"}));

    // A finished task says nothing when cancelled.
    Answers finished;
    auto done = start(finished);
    SpeechScript::speak("done");
    SpeechScript::waitForAnswers();
    done->cancel();
    EXPECT_EQ(finished.list(), (std::vector<std::string>{"final done"}));

    // Cancelling from the recogniser's own queue (inside a handler) returns: it does not wait.
    std::shared_ptr<SpeechRecognitionTask> inner;
    bool returned = false;
    auto other = std::make_shared<SpeechAudioBufferRecognitionRequest>();
    other->setShouldReportPartialResults(true);
    // The closure is built before inner is assigned, so it captures by reference; a copy would
    // still be null. The handler first runs on speakPartial(), after the assignment. It checks
    // result because errors come to it as well.
    inner = recognizer.recognitionTaskWithRequest(
        other, [&](std::shared_ptr<SpeechRecognitionResult> result, std::optional<fnd::Error>) {
            if (result && !result->isFinal()) {
                inner->cancel();
                returned = true;
            }
        });
    SpeechScript::speakPartial("half");
    SpeechScript::waitForAnswers();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(inner->isCancelled());
}

// Answers still waiting on the recogniser's queue when the task is cancelled are dropped, and
// the cancel returns while the queue is busy.
TEST_F(SpeechTest, CancelDropsAnswersStillOnTheirWay) {
    // Two promises set the order: the handler signals entered and then blocks on released, so the
    // queue stays busy with "parking" while the test speaks the final words and cancels. If
    // cancel() waited for the queue, the test would hang, because release is set after it.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> entered;
    std::vector<std::string> seen;
    auto other = std::make_shared<SpeechAudioBufferRecognitionRequest>();
    other->setShouldReportPartialResults(true);
    auto task = recognizer.recognitionTaskWithRequest(
        other, [&, released](std::shared_ptr<SpeechRecognitionResult> result,
                             std::optional<fnd::Error> error) {
            seen.push_back(error ? "error " + std::to_string(error->code)
                                 : result->bestTranscription());
            // The signal is sent for the first answer alone, as setting a promise twice throws.
            if (seen.size() == 1) {
                entered.set_value();
                released.wait();
            }
        });
    // An ASSERT, because without a running task the handler would not be called and the wait below
    // would not end.
    ASSERT_TRUE(SpeechScript::speakPartial("parking"));
    entered.get_future().wait();
    // The queue is busy with the partial answer: the final one waits behind it.
    ASSERT_TRUE(SpeechScript::speak("parking 100"));
    task->cancel();
    EXPECT_TRUE(task->isCancelled());
    release.set_value();
    SpeechScript::waitForAnswers();
    // No 216 error follows either, since speak() had already finished the task before cancel()
    // came.
    EXPECT_EQ(seen, std::vector<std::string>{"parking"});
}

TEST_F(SpeechTest, ErrorsEndTheRunningTaskOnly) {
    Answers first;
    auto old = start(first);
    Answers second;
    auto running = start(second);
    // The latest running task takes the script's words and errors.
    EXPECT_TRUE(SpeechScript::fail(kAssistantErrorServiceUnavailable));
    EXPECT_EQ(second.list(), (std::vector<std::string>{"error kAFAssistantErrorDomain 4"}));
    // With the newer task ended, the older one is the latest still running and takes the next
    // error.
    EXPECT_TRUE(SpeechScript::fail(1, "other"));
    EXPECT_EQ(first.list(), (std::vector<std::string>{"error other 1"}));
    EXPECT_EQ(SpeechScript::taskCount(), 2u);
    // The fixture's "en-US" recogniser is made with the fixture object, before SetUp() resets the
    // script, so the list holds this one locale.
    SpeechRecognizer german("de-DE");
    EXPECT_EQ(SpeechScript::recognizerLocales(), (std::vector<std::string>{"de-DE"}));
}

TEST_F(SpeechTest, AudioEngineRecordsIntoItsTapsWhileRunning) {
    AudioEngine engine;
    ASSERT_TRUE(engine.inputNode());
    size_t received = 0;
    engine.inputNode()->installTapOnBus(0, 1024, engine.inputNode()->outputFormatForBus(0),
                                        [&](const AudioPCMBuffer& buffer) {
                                            EXPECT_EQ(buffer.frameLength(), 1024u);
                                            ++received;
                                        });
    EXPECT_EQ(engine.inputNode()->tapBufferSize(0), 1024u);
    EXPECT_EQ(AudioScript::record(3), 0u);  // not started
    engine.prepare();
    ASSERT_TRUE(engine.start());
    // The return value does not count buffers: it is 1 here while the tap runs three times.
    EXPECT_EQ(AudioScript::record(3), 1u);
    EXPECT_EQ(received, 3u);
    engine.inputNode()->removeTapOnBus(0);
    EXPECT_FALSE(engine.inputNode()->hasTapOnBus(0));
    // The engine still runs, but with its tap removed nothing takes the recording.
    EXPECT_EQ(AudioScript::record(1), 0u);
    engine.stop();
    EXPECT_FALSE(AudioScript::anyEngineRunning());

    AudioScript::setStartFails(true);
    AudioScript::setSessionFails(true);
    std::optional<fnd::Error> error;
    // A failed start fills error, leaves the engine stopped and is logged as "start failed"
    // instead of "start".
    EXPECT_FALSE(engine.start(&error));
    EXPECT_TRUE(error);
    EXPECT_FALSE(engine.isRunning());
    EXPECT_FALSE(AudioSession::sharedInstance().setCategory(AudioSession::kCategoryRecord));
    EXPECT_EQ(AudioScript::calls(), (std::vector<std::string>{"prepare", "start", "stop",
                                                              "start failed", "category record"}));

    AudioScript::setHasInputNode(false);
    AudioEngine silent;
    EXPECT_FALSE(silent.inputNode());
}

}  // namespace
}  // namespace ui
