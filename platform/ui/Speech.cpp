/*
 * Plays the part of a speech recogniser whose words come from a script, not from sound: audio
 * buffers are only counted. Starting a task records it in a process-wide state; script calls then
 * pick the latest running task, and the end of the audio answers for the task tied to that
 * request. Each task answer goes through one delivery function onto a serial queue, where the
 * handler runs. The state's mutex is released before an answer is delivered, so handlers may call
 * back into this code.
 */
#include "platform/ui/Speech.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/AudioEngine.h"

namespace ui {
namespace {

const std::vector<std::string>& defaultLocales() {
    // Allocated once and never deleted, so it stays usable while other statics are destroyed at
    // exit. The other accessors here do the same.
    static const auto* locales = new std::vector<std::string>{"en-US", "en-GB", "de-DE",
                                                              "fr-FR", "es-ES", "it-IT"};
    return *locales;
}

struct SpeechState {
    std::mutex mutex;
    SpeechAuthorizationStatus status = SpeechAuthorizationStatus::NotDetermined;
    // What the next authorization request will turn an undetermined `status` into.
    SpeechAuthorizationStatus answer = SpeechAuthorizationStatus::Authorized;
    std::vector<std::string> supportedLocales = defaultLocales();
    std::vector<std::string> recognizerLocales;
    std::vector<std::string> prompts;
    // The tasks that still run are the recogniser's to keep, as on the device.
    std::vector<std::shared_ptr<SpeechRecognitionTask>> tasks;
    // Counts each task started since the last reset, whereas `tasks` drops ended ones.
    size_t taskCount = 0;
};

SpeechState& speechState() {
    static auto* state = new SpeechState;
    return *state;
}

// The recogniser's queue: every answer of every task is handed over here, in order.
fnd::DispatchQueue& recognizerQueue() {
    static auto* queue = new std::shared_ptr<fnd::DispatchQueue>(
        fnd::DispatchQueue::makeSerial("SpeechRecognition"));
    return **queue;
}

// Answers held back by SpeechScript::holdAnswers(), in the order they were asked for.
struct HeldAnswers {
    std::mutex mutex;
    bool holding = false;
    std::vector<std::function<void()>> answers;
};

HeldAnswers& heldAnswers() {
    static auto* held = new HeldAnswers;
    return *held;
}

// Queues `answer` on the recogniser's queue, or keeps it while answers are held.
void handOver(std::function<void()> answer) {
    auto& held = heldAnswers();
    {
        // The test and the push share one lock, so an answer cannot slip into the list after
        // releaseAnswers() has emptied it. Queueing happens outside the lock.
        std::lock_guard lock(held.mutex);
        if (held.holding) {
            held.answers.push_back(std::move(answer));
            return;
        }
    }
    recognizerQueue().async(std::move(answer));
}

// The latest task that still runs (under the state's lock).
std::shared_ptr<SpeechRecognitionTask> runningTaskLocked(SpeechState& state) {
    // Goes from the newest task backwards, so when two are running the later one gets the scripted
    // words.
    for (auto it = state.tasks.rbegin(); it != state.tasks.rend(); ++it) {
        const auto& task = *it;
        if (!task->isFinished() && !task->isCancelled()) {
            return task;
        }
    }
    return nullptr;
}

}  // namespace

// Hands one answer of the task over on the recogniser's queue. A final answer or an error ends
// the task at once (later answers are dropped); the cancelled error still reaches a task that
// was cancelled while it ran. The handler is read on the queue only.
class SpeechDelivery {
public:
    static void deliver(const std::shared_ptr<SpeechRecognitionTask>& task,
                        std::shared_ptr<SpeechRecognitionResult> result,
                        std::optional<fnd::Error> error, bool ends, bool afterCancel) {
        if (ends) {
            // Set at once, not when the handler runs. The next script call therefore passes over
            // this task even though its last answer is still queued or held.
            task->finished_ = true;
        }
        handOver([task, result = std::move(result), error = std::move(error), afterCancel] {
            // Checked on the queue, at the moment of handing over. If a partial result is waiting
            // when cancel() is called, it is dropped here and the handler hears only the cancelled
            // error.
            if (task->cancelled_ && !afterCancel) {
                return;
            }
            // Empty once a last answer has been handed over, or when the task was started without
            // a handler.
            if (task->handler_) {
                task->handler_(result, error);
            }
            if (afterCancel || (error || (result && result->isFinal()))) {
                // Nothing follows the last answer; the handler's captures go with it.
                task->handler_ = nullptr;
            }
        });
    }
};

// The sound itself is ignored. Buffers that arrive after endAudio() are not counted.
void SpeechAudioBufferRecognitionRequest::appendAudioPCMBuffer(const AudioPCMBuffer& /*buffer*/) {
    if (!audioEnded_) {
        ++appendedBuffers_;
    }
}

void SpeechAudioBufferRecognitionRequest::endAudio() {
    // The exchange lets only the first call through, even when two threads end the audio together.
    if (audioEnded_.exchange(true)) {
        return;
    }
    std::function<void()> onEnd;
    {
        std::lock_guard lock(mutex_);
        // Taken out under the lock but called outside it, because the call-back takes the state's
        // lock and delivers an answer. Clearing the member also frees what it captured.
        onEnd = std::move(onEndAudio_);
        onEndAudio_ = nullptr;
    }
    if (onEnd) {
        onEnd();
    }
}

void SpeechRecognitionTask::cancel() {
    if (cancelled_.exchange(true)) {
        return;
    }
    auto& state = speechState();
    std::shared_ptr<SpeechRecognitionTask> self;
    {
        // Delivery needs shared ownership of the task, which the list supplies. A task no longer
        // listed, as after reset(), is cancelled without an answer.
        std::lock_guard lock(state.mutex);
        for (const auto& task : state.tasks) {
            if (task.get() == this) {
                self = task;
            }
        }
    }
    // If the task has already finished, no cancelled error follows, and a final answer still
    // waiting is dropped by the cancelled flag. `ends` is passed as false below because finished_
    // is already set here.
    if (self && !finished_.exchange(true)) {
        // A task cancelled while it ran says so once; the queue is never waited on here.
        SpeechDelivery::deliver(self, nullptr,
                                fnd::Error(kAssistantErrorDomain, kAssistantErrorCancelled),
                                false, true);
    }
}

SpeechAuthorizationStatus SpeechRecognizer::authorizationStatus() {
    auto& state = speechState();
    std::lock_guard lock(state.mutex);
    return state.status;
}

void SpeechRecognizer::requestAuthorization(
    std::function<void(SpeechAuthorizationStatus)> handler) {
    auto& state = speechState();
    SpeechAuthorizationStatus answer;
    {
        std::lock_guard lock(state.mutex);
        // Only an undetermined status records a prompt. Two requests in a row leave one prompt,
        // and the second reports the status settled by the first.
        if (state.status == SpeechAuthorizationStatus::NotDetermined) {
            state.prompts.push_back("speech");
            state.status = state.answer;
        }
        answer = state.status;
    }
    if (handler) {
        // Goes straight to the queue, so holdAnswers() does not delay it.
        recognizerQueue().async([handler = std::move(handler), answer] { handler(answer); });
    }
}

std::vector<std::string> SpeechRecognizer::supportedLocales() {
    auto& state = speechState();
    std::lock_guard lock(state.mutex);
    return state.supportedLocales;
}

SpeechRecognizer::SpeechRecognizer(std::string localeIdentifier)
    : localeIdentifier_(std::move(localeIdentifier)) {
    auto& state = speechState();
    std::lock_guard lock(state.mutex);
    state.recognizerLocales.push_back(localeIdentifier_);
}

std::shared_ptr<SpeechRecognitionTask> SpeechRecognizer::recognitionTaskWithRequest(
    const std::shared_ptr<SpeechAudioBufferRecognitionRequest>& request,
    SpeechRecognitionTask::ResultHandler handler) {
    auto task = std::make_shared<SpeechRecognitionTask>();
    task->handler_ = std::move(handler);
    task->request_ = request;
    {
        auto& state = speechState();
        std::lock_guard lock(state.mutex);
        // Ended tasks are let go; their last answers hold them until handed over.
        std::erase_if(state.tasks, [](const auto& kept) {
            return kept->isFinished() || kept->isCancelled();
        });
        state.tasks.push_back(task);
        ++state.taskCount;
    }
    // Without a request there is no end of audio to wait for; the task is answered by the script
    // or by cancel().
    if (!request) {
        return task;
    }
    // Held weakly so that the request, which stores the call-back, does not keep the task alive.
    std::weak_ptr<SpeechRecognitionTask> weakTask = task;
    auto onEnd = [weakTask] {
        auto ended = weakTask.lock();
        // The task may have ended by script or been cancelled before its audio ended; it then gets
        // no second ending.
        if (!ended || ended->isFinished() || ended->isCancelled()) {
            return;
        }
        std::string heard;
        {
            auto& state = speechState();
            std::lock_guard lock(state.mutex);
            // heard_ is written by the script functions under this same lock.
            heard = ended->heard_;
        }
        // The recogniser answers the end of the audio with what it heard, or with "nothing
        // heard" when nothing was said.
        if (heard.empty()) {
            SpeechDelivery::deliver(ended, nullptr,
                                    fnd::Error(kAssistantErrorDomain, kAssistantErrorNoSpeech),
                                    true, false);
        } else {
            SpeechDelivery::deliver(ended, std::make_shared<SpeechRecognitionResult>(heard, true),
                                    std::nullopt, true, false);
        }
    };
    if (request->audioEnded()) {
        onEnd();
    } else {
        std::lock_guard lock(request->mutex_);
        // Replaces the call-back of an earlier task on the same request, so only the latest one
        // hears the end of the audio.
        request->onEndAudio_ = std::move(onEnd);
    }
    return task;
}

// MARK: script

void SpeechScript::setAuthorizationStatus(SpeechAuthorizationStatus status) {
    auto& state = speechState();
    std::lock_guard lock(state.mutex);
    state.status = status;
}

void SpeechScript::setAuthorizationAnswer(SpeechAuthorizationStatus answer) {
    auto& state = speechState();
    std::lock_guard lock(state.mutex);
    state.answer = answer;
}

void SpeechScript::setSupportedLocales(std::vector<std::string> identifiers) {
    auto& state = speechState();
    std::lock_guard lock(state.mutex);
    state.supportedLocales = std::move(identifiers);
}

bool SpeechScript::hasRunningTask() {
    auto& state = speechState();
    std::lock_guard lock(state.mutex);
    return runningTaskLocked(state) != nullptr;
}

// True means that a task was running, not that its handler will be told. The text replaces what
// was heard before: after "hel" and then "hello", ending the audio gives the final result "hello".
bool SpeechScript::speakPartial(const std::string& text) {
    auto& state = speechState();
    std::shared_ptr<SpeechRecognitionTask> task;
    {
        std::lock_guard lock(state.mutex);
        task = runningTaskLocked(state);
        if (!task) {
            return false;
        }
        task->heard_ = text;
        // If the request is already gone, its setting cannot be read and the partial result is
        // delivered.
        auto request = task->request_.lock();
        if (request && !request->shouldReportPartialResults()) {
            // The request did not ask for partial results: only the final one will tell.
            return true;
        }
    }
    SpeechDelivery::deliver(task, std::make_shared<SpeechRecognitionResult>(text, false),
                            std::nullopt, false, false);
    return true;
}

// Delivers a final result and ends the task, so a second call returns false unless another task is
// running.
bool SpeechScript::speak(const std::string& text) {
    auto& state = speechState();
    std::shared_ptr<SpeechRecognitionTask> task;
    {
        std::lock_guard lock(state.mutex);
        task = runningTaskLocked(state);
        if (!task) {
            return false;
        }
        task->heard_ = text;
    }
    SpeechDelivery::deliver(task, std::make_shared<SpeechRecognitionResult>(text, true),
                            std::nullopt, true, false);
    return true;
}

bool SpeechScript::fail(int64_t code, const std::string& domain) {
    auto& state = speechState();
    std::shared_ptr<SpeechRecognitionTask> task;
    {
        std::lock_guard lock(state.mutex);
        task = runningTaskLocked(state);
        if (!task) {
            return false;
        }
    }
    // An error ends the task just as a final result does.
    SpeechDelivery::deliver(task, nullptr, fnd::Error(domain, code), true, false);
    return true;
}

std::vector<std::string> SpeechScript::recognizerLocales() {
    auto& state = speechState();
    std::lock_guard lock(state.mutex);
    return state.recognizerLocales;
}

std::vector<std::string> SpeechScript::prompts() {
    auto& state = speechState();
    std::lock_guard lock(state.mutex);
    return state.prompts;
}

size_t SpeechScript::taskCount() {
    auto& state = speechState();
    std::lock_guard lock(state.mutex);
    return state.taskCount;
}

void SpeechScript::waitForAnswers() {
    // The queue is serial, so this empty block runs after everything queued before it. Answers
    // still held are not on the queue and are not waited for.
    recognizerQueue().sync([] {});
}

void SpeechScript::holdAnswers() {
    auto& held = heldAnswers();
    std::lock_guard lock(held.mutex);
    held.holding = true;
}

void SpeechScript::releaseAnswers() {
    auto& held = heldAnswers();
    std::vector<std::function<void()>> answers;
    {
        std::lock_guard lock(held.mutex);
        held.holding = false;
        // Swapped out under the lock and queued outside it, in the order they were asked for.
        answers.swap(held.answers);
    }
    for (auto& answer : answers) {
        recognizerQueue().async(std::move(answer));
    }
}

void SpeechScript::reset() {
    // Old answers are released and run before anything is cleared, so none reaches a handler after
    // the reset. The wait must come before the state's lock is taken, since a handler that asks
    // for the state would otherwise block the queue for ever.
    releaseAnswers();
    waitForAnswers();
    auto& state = speechState();
    std::lock_guard lock(state.mutex);
    state.status = SpeechAuthorizationStatus::NotDetermined;
    state.answer = SpeechAuthorizationStatus::Authorized;
    state.supportedLocales = defaultLocales();
    state.recognizerLocales.clear();
    state.prompts.clear();
    state.tasks.clear();
    state.taskCount = 0;
}

}  // namespace ui
