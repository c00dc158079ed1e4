#pragma once

namespace orv {

// The start-up prompts (what's new, sign-in, rating and the like), as the launch asks for them
// (ShellHooks::prompts); PromotionManager is the shell's own.
class PromptsHook {
public:
    virtual ~PromptsHook() = default;
    virtual void showPromotionsIfNeeded() = 0;
    // The older edition hands its data over: an offer to transfer still on screen goes.
    virtual void closeTransferAlertIfExists() {}
};

}  // namespace orv
