#pragma once

// The camera's reading of QR symbols, standing in for the phone's capture session with a QR
// metadata output. There is no camera on this machine: frames are pictures handed in (from
// files, by the host's `camera FILE.png`), and every running session with an input reads the
// QR symbols of each frame.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/ui/Permissions.h"

namespace cg {
class Image;
}
namespace fnd {
class DispatchQueue;
}

namespace qr {

// The metadata type of a QR symbol.
inline constexpr const char* kMetadataObjectTypeQRCode = "org.iso.QRCode";
// The error domain of the capture stand-in; its codes below.
inline constexpr const char* kCaptureErrorDomain = "OrvaneCaptureErrorDomain";
inline constexpr int64_t kCaptureErrorNotAuthorized = -11852;
inline constexpr int64_t kCaptureErrorNoFrame = -11800;

// One symbol found in a frame: its type and its data as text (UTF-8 as it is; other bytes
// taken as ISO Latin-1, the QR symbols' own 8-bit character set).
struct MetadataObject {
    std::string type = kMetadataObjectTypeQRCode;
    std::string stringValue;
};

class CaptureSession : public std::enable_shared_from_this<CaptureSession> {
public:
    using MetadataHandler = std::function<void(const std::vector<MetadataObject>& objects)>;

    static std::shared_ptr<CaptureSession> make();
    ~CaptureSession();
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    // The camera's authorisation for video and the question to the user
    // (`ui::CaptureDevice` with `ui::kMediaTypeVideo`; the handler runs on a queue of the
    // system).
    static ui::CaptureAuthorizationStatus videoAuthorizationStatus();
    static void requestVideoAccess(std::function<void(bool granted)> handler);

    // Takes the default video device as input; fails (kCaptureErrorNotAuthorized) unless the
    // camera is authorised for video, and then the session stays without input.
    std::optional<fnd::Error> addDefaultVideoInput();
    bool hasInput() const;
    // The metadata of the QR symbols of each frame go to `handler` on `queue` (asynchronously,
    // in the frames' order when the queue is serial). A frame without a symbol delivers nothing.
    void setMetadataHandler(MetadataHandler handler, std::shared_ptr<fnd::DispatchQueue> queue);

    // A session reads frames while running and having an input.
    void startRunning();
    void stopRunning();
    bool isRunning() const;

    // Hands `frame` to every running session with an input; the symbols are read once.
    // Answers how many sessions took it.
    static int deliverFrame(const cg::Image& frame);
    // The same with the picture of a PNG or JPEG file; an error (kCaptureErrorNoFrame) when the
    // file holds no picture.
    static std::optional<fnd::Error> deliverFrameFromFile(const std::filesystem::path& path,
                                                          int* sessions = nullptr);

private:
    CaptureSession() = default;
    // Whether the session takes frames now; its handler and queue when it does.
    bool takesFrames(MetadataHandler& handler, std::shared_ptr<fnd::DispatchQueue>& queue) const;

    mutable std::mutex mutex_;
    bool hasInput_ = false;
    bool running_ = false;
    MetadataHandler handler_;
    std::shared_ptr<fnd::DispatchQueue> queue_;
};

}  // namespace qr
