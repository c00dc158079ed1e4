#include "app/uikit/views/testing/UIKitTestFixture.h"

#include "app/Common/Logger/LogFramework.h"
#include "app/Common/Logger/LogMessage.h"

namespace orv::testing {

LogCapture::LogCapture() : recorder_(std::make_shared<Recorder>()) {
    LogFramework::sharedInstance().addLogger(recorder_);
}

LogCapture::~LogCapture() {
    LogFramework::sharedInstance().removeAllLoggers();
}

std::vector<std::string> LogCapture::messages() const {
    LogFramework::sharedInstance().flush();
    std::lock_guard lock(recorder_->mutex);
    return recorder_->texts;
}

bool LogCapture::contains(const std::string& text) const {
    for (const auto& message : messages()) {
        if (message.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void LogCapture::Recorder::logMessage(const LogMessage& message) {
    std::lock_guard lock(mutex);
    texts.push_back(message.message());
}

UIKitTest::UIKitTest(Measurer measurer, const ui::Environment& environment)
    : scope_(environment, measurer), shell_(std::make_shared<FakeShell>()) {
    UIKitEnvironment::setShared(shell_);
}

UIKitTest::~UIKitTest() {
    UIKitEnvironment::setShared(nullptr);
}

}  // namespace orv::testing
