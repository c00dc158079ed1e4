/*
 * Checks which frames a capture session takes and what its metadata handler is given. Frames are
 * pushed in through static calls that report how many sessions took them, while the symbols read
 * from them arrive on the handler's serial queue, so the tests gather them in a Deliveries object
 * and wait on its condition variable. Camera permission is scripted through static calls too, and
 * the fixture resets it after a test. A session takes a frame once it has an input, which needs
 * authorisation, and is running.
 */
#include "platform/qr/CaptureSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/Image.h"
#include "platform/qr/QRCode.h"
#include "platform/ui/Permissions.h"

namespace capture_session_test {

// What a session's handler was given, waited for with a generous time-out.
class Deliveries {
public:
    // The closure holds a bare `this`, so the Deliveries object has to outlive the handler calls
    // made through it.
    qr::CaptureSession::MetadataHandler handler() {
        return [this](const std::vector<qr::MetadataObject>& objects) {
            std::lock_guard lock(mutex_);
            for (const auto& object : objects) texts_.push_back(object.type + ":" + object.stringValue);
            // Counts handler calls, not symbols: a frame with two symbols would add two texts and
            // one delivery.
            ++deliveries_;
            changed_.notify_all();
        };
    }
    // Waits for at least `deliveries` calls, and after 30 seconds returns what there is. A lost
    // delivery therefore shows as a failed comparison of texts instead of a hang.
    std::vector<std::string> waitFor(int deliveries) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return deliveries_ >= deliveries; });
        return texts_;
    }
    int count() {
        std::lock_guard lock(mutex_);
        return deliveries_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> texts_;
    int deliveries_ = 0;
};

// The encoded symbol is dereferenced unchecked, so `text` must be non-empty and fit a symbol.
// Eight bytes fit version 1, 21 modules wide, which gives a picture of (21 + 8) × 10 = 290 pixels
// a side.
std::shared_ptr<cg::Image> codePicture(const std::string& text) {
    return qr::image(*qr::encode(text, qr::ErrorCorrection::Medium), 10);
}

class CaptureSessionTest : public ::testing::Test {
protected:
    // Without the reset, the scripted status and answer would carry over into the next test of the
    // process.
    void TearDown() override { ui::PermissionScript::reset(); }
    static void allowCamera(ui::CaptureAuthorizationStatus status) {
        ui::PermissionScript::setCaptureStatus(ui::kMediaTypeVideo, status);
    }
    // The last frame handed to every session so far, through a session of its own: once it is
    // delivered, every earlier delivery of that serial queue is too.
    static void drain(const std::shared_ptr<fnd::DispatchQueue>& queue) {
        // The queue is serial, so an empty synchronous block returns after the blocks queued
        // before it have run.
        queue->sync([] {});
    }
};

}  // namespace capture_session_test

using namespace capture_session_test;

TEST_F(CaptureSessionTest, OnlyAnAuthorisedRunningSessionReadsFrames) {
    auto queue = fnd::DispatchQueue::makeSerial("capture-test");
    Deliveries seen;
    auto session = qr::CaptureSession::make();
    session->setMetadataHandler(seen.handler(), queue);

    // Not determined, denied or restricted: no input, and frames pass it by.
    for (const auto status : {ui::CaptureAuthorizationStatus::NotDetermined,
                              ui::CaptureAuthorizationStatus::Denied,
                              ui::CaptureAuthorizationStatus::Restricted}) {
        allowCamera(status);
        EXPECT_EQ(qr::CaptureSession::videoAuthorizationStatus(), status);
        const auto refused = session->addDefaultVideoInput();
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->code, qr::kCaptureErrorNotAuthorized);
        EXPECT_FALSE(session->hasInput());
    }
    session->startRunning();
    // The session is running but has no input, so no session takes the frame.
    EXPECT_EQ(qr::CaptureSession::deliverFrame(*codePicture("12345678")), 0);

    allowCamera(ui::CaptureAuthorizationStatus::Authorized);
    // The result is an optional error, so false means the input was added. The earlier
    // startRunning still holds: no second start is needed before the next frame.
    EXPECT_FALSE(session->addDefaultVideoInput());
    EXPECT_EQ(qr::CaptureSession::deliverFrame(*codePicture("12345678")), 1);
    EXPECT_EQ(seen.waitFor(1), std::vector<std::string>{"org.iso.QRCode:12345678"});
    // A frame without a symbol is taken and delivers nothing; a stopped session takes none.
    EXPECT_EQ(qr::CaptureSession::deliverFrame(
                  *cg::Image::imageWithPixels(8, 8, std::vector<cg::Pixel>(64, {255, 255, 255, 255}))),
              1);
    session->stopRunning();
    EXPECT_EQ(qr::CaptureSession::deliverFrame(*codePicture("87654321")), 0);
    session->startRunning();
    EXPECT_EQ(qr::CaptureSession::deliverFrame(*codePicture("55556666")), 1);
    // Two deliveries, not four: the blank frame and the one sent while stopped made no handler
    // call, so the second text is that of the frame after the restart.
    EXPECT_EQ(seen.waitFor(2), (std::vector<std::string>{"org.iso.QRCode:12345678", "org.iso.QRCode:55556666"}));
    // A surplus delivery could still be waiting on the queue; draining it first makes the exact
    // count below meaningful.
    drain(queue);
    EXPECT_EQ(seen.count(), 2);

    // A released session is forgotten.
    session.reset();
    // The session was still running when the test let go of it, so 0 shows that frame delivery
    // does not keep it alive.
    EXPECT_EQ(qr::CaptureSession::deliverFrame(*codePicture("12345678")), 0);
}

TEST_F(CaptureSessionTest, FramesFromFilesAndTheQuestionToTheUser) {
    allowCamera(ui::CaptureAuthorizationStatus::NotDetermined);
    ui::PermissionScript::setCaptureAnswer(ui::kMediaTypeVideo, true);
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<bool> granted;
    // The closure captures locals by reference and may run on another thread, so the answer is
    // written under the mutex and awaited below.
    qr::CaptureSession::requestVideoAccess([&](bool yes) {
        std::lock_guard lock(mutex);
        granted = yes;
        answered.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(answered.wait_for(lock, std::chrono::seconds(30), [&] { return granted.has_value(); }));
    }
    EXPECT_TRUE(*granted);
    // The granted answer has changed the status itself, which is why the input below can be added
    // without allowCamera.
    EXPECT_EQ(qr::CaptureSession::videoAuthorizationStatus(), ui::CaptureAuthorizationStatus::Authorized);

    auto queue = fnd::DispatchQueue::makeSerial("capture-file-test");
    Deliveries seen;
    auto session = qr::CaptureSession::make();
    session->setMetadataHandler(seen.handler(), queue);
    ASSERT_FALSE(session->addDefaultVideoInput());
    session->startRunning();

    const auto folder = std::filesystem::temp_directory_path() /
                        ("orvane-capture-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                         "-" + std::to_string(reinterpret_cast<uintptr_t>(&seen)));
    std::filesystem::create_directories(folder);
    const auto png = codePicture("13572468")->pngData();
    {
        // The inner scope closes the stream, so the bytes are flushed before the file is read as a
        // frame.
        std::ofstream file(folder / "code.png", std::ios::binary);
        file.write(reinterpret_cast<const char*>(png.bytes()), static_cast<std::streamsize>(png.length()));
    }
    {
        std::ofstream file(folder / "not-a-picture.png");
        file << "plain text";
    }
    // Starts at -1 so that a count that was not written cannot pass for a real one.
    int sessions = -1;
    EXPECT_FALSE(qr::CaptureSession::deliverFrameFromFile(folder / "code.png", &sessions));
    EXPECT_EQ(sessions, 1);
    EXPECT_EQ(seen.waitFor(1), std::vector<std::string>{"org.iso.QRCode:13572468"});
    // A file that is no picture and a file that does not exist give the same error code.
    for (const char* name : {"not-a-picture.png", "missing.png"}) {
        const auto refused = qr::CaptureSession::deliverFrameFromFile(folder / name);
        ASSERT_TRUE(refused) << name;
        EXPECT_EQ(refused->code, qr::kCaptureErrorNoFrame);
    }
    std::filesystem::remove_all(folder);
}
