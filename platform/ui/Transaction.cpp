/*
 * Keeps a stack of nested transactions, each with optional settings and a completion to run once
 * it is committed and its animations are over. Settings go to the innermost transaction and are
 * looked up from there outwards. Tracking an animation counts it in every open transaction and
 * returns a function that the caller must call when the animation ends, or their completions never
 * run.
 */
#include "platform/ui/Transaction.h"

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Object.h"

namespace ui {
namespace {

// Shared by the stack and the functions from trackAnimation, so it outlives its commit while
// animations still run.
struct OpenTransaction {
    std::function<void()> completion;
    int running = 0;
    bool committed = false;
    bool completed = false;
    // Left empty, the lookup passes on to the next transaction outwards; an explicit false stops
    // it.
    std::optional<bool> disableActions;
    std::optional<double> animationDuration;
};

// Never freed, so the stack stays usable while other static objects are being destroyed.
std::vector<std::shared_ptr<OpenTransaction>>& openTransactions() {
    static auto* stack = new std::vector<std::shared_ptr<OpenTransaction>>;
    return *stack;
}

void completeIfDone(const std::shared_ptr<OpenTransaction>& transaction) {
    if (!transaction->committed || transaction->running > 0 || transaction->completed) {
        return;
    }
    // Marked before the completion runs, so that a call leading back here cannot run it twice.
    transaction->completed = true;
    if (auto completion = std::move(transaction->completion)) {
        completion();
    }
}

}  // namespace

void Transaction::begin() {
    assertMainThread();
    openTransactions().push_back(std::make_shared<OpenTransaction>());
}

void Transaction::commit() {
    assertMainThread();
    auto& stack = openTransactions();
    if (stack.empty()) {
        return;
    }
    // Taken off the stack before completing, so a completion that begins or configures
    // transactions does not touch this one.
    auto transaction = stack.back();
    stack.pop_back();
    transaction->committed = true;
    completeIfDone(transaction);
}

// With no transaction open the block is dropped, not run.
void Transaction::setCompletionBlock(std::function<void()> block) {
    auto& stack = openTransactions();
    if (!stack.empty()) {
        stack.back()->completion = std::move(block);
    }
}

bool Transaction::isOpen() {
    return !openTransactions().empty();
}

void Transaction::setDisableActions(bool disable) {
    auto& stack = openTransactions();
    if (!stack.empty()) {
        stack.back()->disableActions = disable;
    }
}

bool Transaction::disableActions() {
    const auto& stack = openTransactions();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if ((*it)->disableActions) {
            return *(*it)->disableActions;
        }
    }
    return false;
}

void Transaction::setAnimationDuration(double duration) {
    auto& stack = openTransactions();
    if (!stack.empty()) {
        stack.back()->animationDuration = duration;
    }
}

// An outer 0.5 with nothing set inside gives 0.5; with nothing set at all it is 0.25.
double Transaction::animationDuration() {
    const auto& stack = openTransactions();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if ((*it)->animationDuration) {
            return *(*it)->animationDuration;
        }
    }
    return 0.25;
}

std::function<void()> Transaction::trackAnimation() {
    auto& stack = openTransactions();
    if (stack.empty()) {
        return [] {};
    }
    // With two transactions open, one animation raises both counts to 1. Committing both completes
    // neither; ending the animation completes the inner, then the outer.
    std::vector<std::shared_ptr<OpenTransaction>> holding = stack;
    for (const auto& transaction : holding) {
        ++transaction->running;
    }
    return [holding = std::move(holding), ended = false]() mutable {
        // Calling the same function object again must not lower the counts twice.
        if (ended) {
            return;
        }
        ended = true;
        // Inner transactions end before the ones around them.
        for (auto it = holding.rbegin(); it != holding.rend(); ++it) {
            --(*it)->running;
            completeIfDone(*it);
        }
    };
}

}  // namespace ui
