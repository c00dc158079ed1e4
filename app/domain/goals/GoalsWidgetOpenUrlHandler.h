#pragma once

#include <memory>
#include <string>

namespace orv {

class GoalsWidgetOpenUrlHandler;

// Carries out what a goal widget's link asks for.
class GoalsWidgetOpenUrlHandlerDelegate {
public:
    virtual ~GoalsWidgetOpenUrlHandlerDelegate() = default;
    virtual void goalsWidgetOpenUrlHandlerDelegateNeedsAddGoalWithHandler(
        GoalsWidgetOpenUrlHandler& handler) = 0;
    virtual void goalsWidgetOpenUrlHandlerDelegateNeedsRequestAccessWithHandler(
        GoalsWidgetOpenUrlHandler& handler, const std::string& profileId) = 0;
    virtual void goalsWidgetOpenUrlHandlerDelegateNeedsOpenReportWithHandler(
        GoalsWidgetOpenUrlHandler& handler, const std::string& goalId) = 0;
};

// Recognises the goal widgets' links (the widget scheme with one of their three hosts, any
// query) and hands each to its delegate with the query item it needs; a link without that
// item does nothing.
class GoalsWidgetOpenUrlHandler {
public:
    GoalsWidgetOpenUrlHandler() = default;

    const std::shared_ptr<GoalsWidgetOpenUrlHandlerDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<GoalsWidgetOpenUrlHandlerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    bool canHandleUrl(const std::string& url) const;
    void handleUrl(const std::string& url);

private:
    std::shared_ptr<GoalsWidgetOpenUrlHandlerDelegate> delegate_;
};

}  // namespace orv
