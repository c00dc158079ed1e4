#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"

namespace ui {

class AudioPCMBuffer;

// The user's answer about speech recognition, with the platform's values.
enum class SpeechAuthorizationStatus : int64_t {
    NotDetermined = 0,
    Denied = 1,
    Restricted = 2,
    Authorized = 3,
};

// The recogniser's error domain and the codes the stand-in delivers: 203 (nothing was heard),
// 1 (the recognition was ended early), 4 (the service cannot be reached), 216 (the task was
// cancelled while it ran).
inline constexpr const char* kAssistantErrorDomain = "kAFAssistantErrorDomain";
inline constexpr int64_t kAssistantErrorNoSpeech = 203;
inline constexpr int64_t kAssistantErrorEnded = 1;
inline constexpr int64_t kAssistantErrorServiceUnavailable = 4;
inline constexpr int64_t kAssistantErrorCancelled = 216;

// One answer of a recognition task: the best transcription so far, final or partial.
class SpeechRecognitionResult {
public:
    SpeechRecognitionResult(std::string formattedString, bool final)
        : formattedString_(std::move(formattedString)), final_(final) {}
    // The best transcription's text.
    const std::string& bestTranscription() const { return formattedString_; }
    bool isFinal() const { return final_; }

private:
    std::string formattedString_;
    bool final_ = false;
};

// A recognition request fed with audio buffers until its audio is ended.
class SpeechAudioBufferRecognitionRequest {
public:
    bool shouldReportPartialResults() const { return reportsPartialResults_; }
    void setShouldReportPartialResults(bool reports) { reportsPartialResults_ = reports; }
    // Takes one buffer of the microphone (thread-safe: taps run on the audio thread).
    void appendAudioPCMBuffer(const AudioPCMBuffer& buffer);
    // No more audio follows: the task answers with what it heard (the script's final text, or
    // the "nothing heard" error when nothing was said).
    void endAudio();
    bool audioEnded() const { return audioEnded_; }
    size_t appendedBuffers() const { return appendedBuffers_; }

private:
    friend class SpeechRecognizer;
    std::atomic<bool> reportsPartialResults_{false};
    std::atomic<bool> audioEnded_{false};
    std::atomic<size_t> appendedBuffers_{0};
    std::function<void()> onEndAudio_;
    std::mutex mutex_;
};

// A running recognition: its handler receives results and errors on the recogniser's queue
// until a final result or an error ends it.
class SpeechRecognitionTask {
public:
    using ResultHandler = std::function<void(std::shared_ptr<SpeechRecognitionResult> result,
                                             std::optional<fnd::Error> error)>;

    // Ends the task without waiting for the recogniser's queue. A task that still ran answers
    // with the cancelled error (216); a finished one says nothing more.
    void cancel();
    bool isCancelled() const { return cancelled_; }
    bool isFinished() const { return finished_; }

private:
    friend class SpeechRecognizer;
    friend class SpeechScript;
    friend class SpeechDelivery;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{false};
    ResultHandler handler_;
    std::string heard_;
    std::weak_ptr<SpeechAudioBufferRecognitionRequest> request_;
};

// The speech recogniser of one locale.
class SpeechRecognizer {
public:
    static SpeechAuthorizationStatus authorizationStatus();
    // Asks the user when the answer is not determined; the handler runs on a queue of the
    // system, never on the main thread.
    static void requestAuthorization(std::function<void(SpeechAuthorizationStatus)> handler);
    // The locale identifiers the recogniser understands ("en-US", "de-DE", ...).
    static std::vector<std::string> supportedLocales();

    explicit SpeechRecognizer(std::string localeIdentifier);
    const std::string& localeIdentifier() const { return localeIdentifier_; }

    // Starts a task for the request; its answers arrive on the recogniser's queue.
    std::shared_ptr<SpeechRecognitionTask> recognitionTaskWithRequest(
        const std::shared_ptr<SpeechAudioBufferRecognitionRequest>& request,
        SpeechRecognitionTask::ResultHandler handler);

private:
    std::string localeIdentifier_;
};

// The scripted user and service behind the recogniser: tests (and the headless program) set
// the permission and the supported locales, and say what the user speaks or which error the
// service answers. Every answer is delivered on one serial queue standing for the recogniser's;
// waitForAnswers() blocks until the answers asked for so far have been handed over.
class SpeechScript {
public:
    static void setAuthorizationStatus(SpeechAuthorizationStatus status);
    // What the user answers when asked (the status becomes it).
    static void setAuthorizationAnswer(SpeechAuthorizationStatus answer);
    static void setSupportedLocales(std::vector<std::string> identifiers);

    // The running task (the latest one that is neither finished nor cancelled), if any.
    static bool hasRunningTask();
    // A partial transcription of the running task; false without one.
    static bool speakPartial(const std::string& text);
    // The final transcription of the running task, which then ends; false without one.
    static bool speak(const std::string& text);
    // An error of the running task, which then ends; false without one.
    static bool fail(int64_t code, const std::string& domain = kAssistantErrorDomain);

    // The locales recognisers were made for, and the permission prompts shown ("speech").
    static std::vector<std::string> recognizerLocales();
    static std::vector<std::string> prompts();
    // How many tasks were started.
    static size_t taskCount();
    // Blocks until the answers handed to the recogniser's queue so far have been delivered
    // (held answers are not on it yet).
    static void waitForAnswers();
    // Answers asked for from now on wait, in order, until releaseAnswers(): what a screen
    // shows before the recogniser answers can then be looked at.
    static void holdAnswers();
    static void releaseAnswers();
    // Back to the defaults: nothing determined, prompts answered with authorised, the locales
    // "en-US", "en-GB", "de-DE", "fr-FR", "es-ES", "it-IT", no tasks.
    static void reset();
};

}  // namespace ui
