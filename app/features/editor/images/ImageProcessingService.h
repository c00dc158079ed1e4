#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"

namespace orv {

// Frees storage in the open profile: attachment pictures still kept in another picture format
// become JPEG files (quality 0.3) and custom icons larger than 160 points become 160 × 160
// PNG files. A backup of the profile comes first; no file is touched without it.
//
// A converted picture takes a name no file holds ("a.png" → "a.jpg", or "a-1.jpg" with its
// "a-1.ppng" when "a.jpg" exists), written through a temporary file renamed into place; the old
// file goes only after a good write, and the journal then learns of the removed key (deleted)
// and the new one (added). Icons are rewritten likewise and every icon that loads is saved again
// through the icon logic, which journals it. Each file counts once towards the progress
// (counter ÷ total), whatever happened to it. One picture is decoded at a time.
//
// The job runs on the default global queue and calls its handlers there. One run at a time: a
// start while a run goes is refused.
class ImageProcessingService : public std::enable_shared_from_this<ImageProcessingService> {
public:
    static constexpr double kJpegQuality = 0.3;
    static constexpr double kIconSide = 160;
    static constexpr double kCheckDelay = 1.0;

    // How a run ended: something was examined; nothing was there to examine; or the run could
    // not start on the files (no profile, no backup, a folder that cannot be listed).
    enum class Outcome { Processed, NothingToConvert, Failed };

    using ProgressHandler = std::function<void(float fraction)>;
    using CompletionHandler = std::function<void(Outcome outcome)>;
    // The open profile's key, or none.
    using ProfileKeySource = std::function<std::optional<std::string>()>;
    // Writes the bytes to the path (replacing a file there) through a temporary file renamed
    // over it.
    using FileWriter =
        std::function<fnd::Status(const std::filesystem::path& path, const fnd::Data& data)>;

    // The process's service, made on first use.
    static std::shared_ptr<ImageProcessingService> shared();
    // A separate service (tests and measurements).
    static std::shared_ptr<ImageProcessingService> make();

    // Whether the settings offer the job; set one second after the first check.
    bool needForProcessing() const { return needForProcessing_; }
    void setNeedForProcessing(bool need) { needForProcessing_ = need; }
    // One second later, on the main queue: needForProcessing := true, then the completion with
    // false (the job is never presented by itself). No file is examined.
    void checkNeedForProcessingWithCompletionHandler(std::function<void(bool present)> completion);

    // Starts the job on the default global queue; false (and no handler called) while a run
    // goes.
    bool startImageProcessingWithProgressHandler(ProgressHandler progress,
                                                 CompletionHandler completion);
    bool isRunning() const { return running_; }
    // The job on the calling thread.
    Outcome startImageProcessing(const ProgressHandler& progress);

    void setProfileKeySource(ProfileKeySource source) { profileKeySource_ = std::move(source); }
    void setFileWriter(FileWriter writer) { fileWriter_ = std::move(writer); }
    // The most pictures decoded at once during the runs so far.
    int maximumDecodedPictures() const { return maximumDecoded_; }

    ImageProcessingService();

private:
    struct Listing {
        std::vector<std::filesystem::path> paths;
        bool failed = false;
    };
    Listing getTransactionImages(const std::filesystem::path& profileFolder);
    Listing getCustomGuideImages(const std::filesystem::path& profileFolder);
    void processTransactionsImages(const std::filesystem::path& objectsData,
                                   const std::vector<std::filesystem::path>& paths,
                                   size_t& counter, size_t total, const ProgressHandler& progress);
    void processCustomGuideImages(const std::vector<std::filesystem::path>& paths,
                                  size_t& counter, size_t total, const ProgressHandler& progress);
    fnd::Status write(const std::filesystem::path& path, const fnd::Data& data) const;

    class DecodedPicture;

    std::atomic<bool> needForProcessing_{false};
    std::atomic<bool> running_{false};
    std::atomic<int> decoded_{0};
    std::atomic<int> maximumDecoded_{0};
    ProfileKeySource profileKeySource_;
    FileWriter fileWriter_;
};

}  // namespace orv
