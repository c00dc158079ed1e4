/*
 * Passes pictures to the capture sessions and turns the QR symbols in them into text. Every
 * session made is entered in a process-wide list of weak references; deliverFrame() takes the
 * living ones from it, asks each whether it is running with an input, decodes the frame once and
 * queues the result for each session's handler. The list and each session have a mutex of their
 * own, and neither is held while decoding or while a handler runs.
 */
#include "platform/qr/CaptureSession.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/Image.h"
#include "platform/qr/QRReading.h"

namespace qr {

namespace {

// The sessions made so far (those still alive take frames).
std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}
// Read and changed only with registryMutex() held. The references are weak so that the list keeps
// no session alive.
std::vector<std::weak_ptr<CaptureSession>>& registry() {
    static std::vector<std::weak_ptr<CaptureSession>> sessions;
    return sessions;
}

bool isUtf8(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        // The lead byte gives the sequence's length. 0x80 to 0xC1 and anything above 0xF4 cannot
        // start one: these are continuation bytes, overlong forms, or values past U+10FFFF.
        const auto lead = static_cast<unsigned char>(bytes[at]);
        size_t length = 0;
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
        } else {
            return false;
        }
        // A sequence cut off by the end of the data fails here, before its missing bytes are read:
        // a lone 0xE9 asks for three bytes and has one.
        if (at + length > bytes.size()) return false;
        for (size_t i = 1; i < length; ++i) {
            // Continuation bytes have the form 10xxxxxx, so their top two bits must be 0x80.
            if ((static_cast<unsigned char>(bytes[at + i]) & 0xC0) != 0x80) return false;
        }
        at += length;
    }
    return true;
}

// Decides for the string as a whole: one invalid sequence makes every byte count as Latin-1. The
// byte 0xE9 then becomes 0xC3 0xA9, from its top two bits and its low six.
std::string textOf(const std::string& bytes) {
    if (isUtf8(bytes)) return bytes;
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text.push_back(c);
        } else {
            text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

fnd::Error captureError(int64_t code, const std::string& description) {
    return fnd::Error(kCaptureErrorDomain, code,
                      fnd::Value::Dictionary{{fnd::kLocalizedDescriptionKey, fnd::Value(description)}});
}

}  // namespace

std::shared_ptr<CaptureSession> CaptureSession::make() {
    // The constructor is private, which std::make_shared could not reach.
    std::shared_ptr<CaptureSession> session(new CaptureSession());
    std::lock_guard lock(registryMutex());
    auto& sessions = registry();
    // Entries of destroyed sessions are dropped whenever a new one is made, so the list does not
    // grow with every session there ever was.
    sessions.erase(std::remove_if(sessions.begin(), sessions.end(),
                                  [](const auto& weak) { return weak.expired(); }),
                   sessions.end());
    sessions.push_back(session);
    return session;
}

CaptureSession::~CaptureSession() = default;

ui::CaptureAuthorizationStatus CaptureSession::videoAuthorizationStatus() {
    return ui::CaptureDevice::authorizationStatusForMediaType(ui::kMediaTypeVideo);
}

void CaptureSession::requestVideoAccess(std::function<void(bool granted)> handler) {
    ui::CaptureDevice::requestAccessForMediaType(ui::kMediaTypeVideo, std::move(handler));
}

std::optional<fnd::Error> CaptureSession::addDefaultVideoInput() {
    if (videoAuthorizationStatus() != ui::CaptureAuthorizationStatus::Authorized) {
        return captureError(kCaptureErrorNotAuthorized, "The camera is not authorised for video");
    }
    std::lock_guard lock(mutex_);
    hasInput_ = true;
    return std::nullopt;
}

bool CaptureSession::hasInput() const {
    std::lock_guard lock(mutex_);
    return hasInput_;
}

void CaptureSession::setMetadataHandler(MetadataHandler handler,
                                        std::shared_ptr<fnd::DispatchQueue> queue) {
    // Handler and queue change together under the lock, so a frame never sees the new handler with
    // the old queue.
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
    queue_ = std::move(queue);
}

void CaptureSession::startRunning() {
    std::lock_guard lock(mutex_);
    running_ = true;
}

void CaptureSession::stopRunning() {
    std::lock_guard lock(mutex_);
    running_ = false;
}

bool CaptureSession::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

// Copies handler and queue under the lock so that the caller can use them after releasing it. On
// false both arguments are left as they were.
bool CaptureSession::takesFrames(MetadataHandler& handler,
                                 std::shared_ptr<fnd::DispatchQueue>& queue) const {
    std::lock_guard lock(mutex_);
    if (!running_ || !hasInput_) return false;
    handler = handler_;
    queue = queue_;
    return true;
}

int CaptureSession::deliverFrame(const cg::Image& frame) {
    // Strong references keep the sessions alive through the loop, and the list's lock is released
    // before any session's own lock is taken.
    std::vector<std::shared_ptr<CaptureSession>> sessions;
    {
        std::lock_guard lock(registryMutex());
        for (const auto& weak : registry()) {
            if (auto session = weak.lock()) sessions.push_back(std::move(session));
        }
    }
    int taken = 0;
    // Empty until the first session takes the frame, so a frame nobody takes is not decoded. An
    // engaged but empty vector means decoded without a symbol, which spares later sessions a
    // second try.
    std::optional<std::vector<MetadataObject>> objects;
    for (const auto& session : sessions) {
        MetadataHandler handler;
        std::shared_ptr<fnd::DispatchQueue> queue;
        if (!session->takesFrames(handler, queue)) continue;
        // Counted before handler and symbols are looked at: of three sessions, one stopped and one
        // without a handler, the answer is 2.
        ++taken;
        if (!objects) {
            objects.emplace();
            for (const std::string& data : decode(frame)) {
                objects->push_back(MetadataObject{kMetadataObjectTypeQRCode, textOf(data)});
            }
        }
        if (objects->empty() || !handler || !queue) continue;
        // The block owns copies of the handler and the objects and does not refer to the session,
        // so it can still run after the session was stopped or destroyed.
        queue->async([handler, found = *objects] { handler(found); });
    }
    return taken;
}

std::optional<fnd::Error> CaptureSession::deliverFrameFromFile(const std::filesystem::path& path,
                                                               int* sessions) {
    const auto image = cg::Image::imageWithContentsOfFile(path);
    if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) {
        return captureError(kCaptureErrorNoFrame, "No picture in " + path.filename().string());
    }
    const int taken = deliverFrame(*image);
    // Written on success only; 0 means that the picture was read but no session took it.
    if (sessions != nullptr) *sessions = taken;
    return std::nullopt;
}

}  // namespace qr
