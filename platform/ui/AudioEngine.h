#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"

namespace ui {

// The format of an audio stream.
struct AudioFormat {
    double sampleRate = 44100;
    uint32_t channelCount = 1;
};

// One buffer of audio frames (the stand-in carries its length only).
class AudioPCMBuffer {
public:
    explicit AudioPCMBuffer(uint32_t frameLength) : frameLength_(frameLength) {}
    uint32_t frameLength() const { return frameLength_; }

private:
    uint32_t frameLength_ = 0;
};

// The microphone's node: taps on its buses receive the buffers it records.
class AudioInputNode {
public:
    using TapBlock = std::function<void(const AudioPCMBuffer& buffer)>;

    AudioFormat outputFormatForBus(uint32_t bus) const;
    void installTapOnBus(uint32_t bus, uint32_t bufferSize, AudioFormat format, TapBlock block);
    void removeTapOnBus(uint32_t bus);
    bool hasTapOnBus(uint32_t bus) const;
    // The buffer size of the tap on the bus (0 without one).
    uint32_t tapBufferSize(uint32_t bus) const;

private:
    friend class AudioScript;
    struct Tap {
        uint32_t bufferSize = 0;
        AudioFormat format;
        TapBlock block;
    };
    mutable std::mutex mutex_;
    std::map<uint32_t, Tap> taps_;
};

// The audio engine of one screen: its input node (none on a device without a microphone),
// prepared and started to record.
class AudioEngine {
public:
    AudioEngine();
    ~AudioEngine();

    // The microphone's node, or none (the script says whether the device has one).
    std::shared_ptr<AudioInputNode> inputNode() const { return inputNode_; }
    void prepare();
    // Starts recording; false with the error when the script makes the start fail.
    bool start(std::optional<fnd::Error>* error = nullptr);
    void stop();
    bool isRunning() const { return running_; }

private:
    friend class AudioScript;
    std::shared_ptr<AudioInputNode> inputNode_;
    bool running_ = false;
};

// The shared audio session; the stand-in records what was asked of it.
class AudioSession {
public:
    static constexpr const char* kCategoryRecord = "record";
    static constexpr const char* kModeMeasurement = "measurement";
    static constexpr uint32_t kNotifyOthersOnDeactivation = 1;

    static AudioSession& sharedInstance();
    bool setCategory(const std::string& category, std::optional<fnd::Error>* error = nullptr);
    bool setMode(const std::string& mode, std::optional<fnd::Error>* error = nullptr);
    bool setActive(bool active, uint32_t options, std::optional<fnd::Error>* error = nullptr);
};

// The scripted device behind the audio engine: whether engines made from now on have an input
// node, whether starts and session calls fail, and the calls recorded ("category record",
// "mode measurement", "active 1 options 1", "prepare", "start", "start failed", "stop").
class AudioScript {
public:
    static void setHasInputNode(bool has);
    static void setStartFails(bool fails);
    static void setSessionFails(bool fails);
    static std::vector<std::string> calls();
    // Hands `count` buffers to the taps of every running engine's input node (the audio thread
    // is the caller's); answers how many taps received them.
    static size_t record(size_t count = 1, uint32_t frameLength = 1024);
    // Whether an engine is running now.
    static bool anyEngineRunning();
    // Back to the defaults: a microphone, starts and session calls succeed, no calls.
    static void reset();
};

}  // namespace ui
