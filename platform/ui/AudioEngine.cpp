/*
 * Simulates audio input without touching real hardware: every engine registers itself in one
 * process-wide state, which also holds the failure switches and the log of calls. Engine and
 * session methods append to that log and consult the switches, while the script methods set the
 * switches and read the log back. Buffers flow only when the script's record is called, going from
 * there straight to the tap blocks of engines that are running. One mutex guards the shared state
 * and each input node has its own for its taps; where both are needed, the state's is taken first.
 */
#include "platform/ui/AudioEngine.h"

#include <algorithm>

namespace ui {
namespace {

struct AudioState {
    std::mutex mutex;
    bool hasInputNode = true;
    bool startFails = false;
    bool sessionFails = false;
    std::vector<std::string> calls;
    std::vector<AudioEngine*> engines;
};

// The state is allocated once and never deleted, so an engine destroyed during program exit can
// still lock the mutex and unregister.
AudioState& audioState() {
    static auto* state = new AudioState;
    return *state;
}

void recordCall(const std::string& call) {
    auto& state = audioState();
    std::lock_guard lock(state.mutex);
    state.calls.push_back(call);
}

// Logs the call before deciding its result, so a failing session call appears in the log exactly
// like a successful one. On success the caller's error is left as it was, not cleared.
bool sessionCall(const std::string& call, std::optional<fnd::Error>* error) {
    auto& state = audioState();
    bool fails;
    {
        std::lock_guard lock(state.mutex);
        state.calls.push_back(call);
        fails = state.sessionFails;
    }
    if (fails && error) {
        *error = fnd::Error("AVAudioSessionErrorDomain", 560557684);
    }
    return !fails;
}

}  // namespace

AudioFormat AudioInputNode::outputFormatForBus(uint32_t /*bus*/) const {
    return AudioFormat{};
}

void AudioInputNode::installTapOnBus(uint32_t bus, uint32_t bufferSize, AudioFormat format,
                                     TapBlock block) {
    std::lock_guard lock(mutex_);
    // A second install on the same bus replaces the earlier tap, so a bus holds at most one.
    taps_[bus] = Tap{bufferSize, format, std::move(block)};
}

void AudioInputNode::removeTapOnBus(uint32_t bus) {
    std::lock_guard lock(mutex_);
    taps_.erase(bus);
}

bool AudioInputNode::hasTapOnBus(uint32_t bus) const {
    std::lock_guard lock(mutex_);
    return taps_.count(bus) > 0;
}

uint32_t AudioInputNode::tapBufferSize(uint32_t bus) const {
    std::lock_guard lock(mutex_);
    auto found = taps_.find(bus);
    return found == taps_.end() ? 0 : found->second.bufferSize;
}

AudioEngine::AudioEngine() {
    auto& state = audioState();
    std::lock_guard lock(state.mutex);
    // The switch is read once, here; changing it later neither adds a node to an existing engine
    // nor takes one away.
    if (state.hasInputNode) {
        inputNode_ = std::make_shared<AudioInputNode>();
    }
    state.engines.push_back(this);
}

AudioEngine::~AudioEngine() {
    auto& state = audioState();
    std::lock_guard lock(state.mutex);
    // The list holds raw pointers, so the engine must leave it before its members go. Taking the
    // lock also makes destruction wait while the script is walking the list.
    state.engines.erase(std::remove(state.engines.begin(), state.engines.end(), this),
                        state.engines.end());
}

void AudioEngine::prepare() {
    recordCall("prepare");
}

bool AudioEngine::start(std::optional<fnd::Error>* error) {
    auto& state = audioState();
    std::lock_guard lock(state.mutex);
    if (state.startFails) {
        // Pushed directly because recordCall would lock the same non-recursive mutex again. A
        // failed start leaves running_ unchanged.
        state.calls.push_back("start failed");
        if (error) {
            *error = fnd::Error("com.apple.coreaudio.avfaudio", -10851);
        }
        return false;
    }
    state.calls.push_back("start");
    running_ = true;
    return true;
}

void AudioEngine::stop() {
    auto& state = audioState();
    std::lock_guard lock(state.mutex);
    state.calls.push_back("stop");
    running_ = false;
}

AudioSession& AudioSession::sharedInstance() {
    static auto* session = new AudioSession;
    return *session;
}

bool AudioSession::setCategory(const std::string& category, std::optional<fnd::Error>* error) {
    return sessionCall("category " + category, error);
}

bool AudioSession::setMode(const std::string& mode, std::optional<fnd::Error>* error) {
    return sessionCall("mode " + mode, error);
}

bool AudioSession::setActive(bool active, uint32_t options, std::optional<fnd::Error>* error) {
    return sessionCall("active " + std::to_string(active ? 1 : 0) + " options " +
                           std::to_string(options),
                       error);
}

void AudioScript::setHasInputNode(bool has) {
    auto& state = audioState();
    std::lock_guard lock(state.mutex);
    state.hasInputNode = has;
}

void AudioScript::setStartFails(bool fails) {
    auto& state = audioState();
    std::lock_guard lock(state.mutex);
    state.startFails = fails;
}

void AudioScript::setSessionFails(bool fails) {
    auto& state = audioState();
    std::lock_guard lock(state.mutex);
    state.sessionFails = fails;
}

std::vector<std::string> AudioScript::calls() {
    auto& state = audioState();
    std::lock_guard lock(state.mutex);
    return state.calls;
}

// Copies the blocks under the locks, then calls them. The result counts taps, not deliveries: with
// two taps and a count of 3, blocks run six times and the answer is 2. Because the copies are
// fixed up front, a tap removed by a block still gets the remaining buffers of this call.
size_t AudioScript::record(size_t count, uint32_t frameLength) {
    std::vector<AudioInputNode::TapBlock> blocks;
    {
        auto& state = audioState();
        std::lock_guard lock(state.mutex);
        for (auto* engine : state.engines) {
            if (!engine->running_ || !engine->inputNode_) {
                continue;
            }
            std::lock_guard nodeLock(engine->inputNode_->mutex_);
            for (const auto& [bus, tap] : engine->inputNode_->taps_) {
                // An empty std::function would throw when called, so such a tap is skipped and not
                // counted.
                if (tap.block) {
                    blocks.push_back(tap.block);
                }
            }
        }
    }
    // The taps run outside the locks: they append to requests of their own.
    const AudioPCMBuffer buffer(frameLength);
    for (size_t i = 0; i < count; ++i) {
        for (const auto& block : blocks) {
            block(buffer);
        }
    }
    return blocks.size();
}

bool AudioScript::anyEngineRunning() {
    auto& state = audioState();
    std::lock_guard lock(state.mutex);
    return std::any_of(state.engines.begin(), state.engines.end(),
                       [](const AudioEngine* engine) { return engine->running_; });
}

void AudioScript::reset() {
    auto& state = audioState();
    std::lock_guard lock(state.mutex);
    state.hasInputNode = true;
    state.startFails = false;
    state.sessionFails = false;
    // The engine list is kept, since live engines still have to be found by record and remove
    // themselves when destroyed.
    state.calls.clear();
}

}  // namespace ui
