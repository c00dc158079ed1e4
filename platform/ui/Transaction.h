#pragma once

#include <functional>

namespace ui {

// Groups the animations started between begin() and commit() so that one
// completion block runs when all of them have ended. Transactions nest: an
// animation started inside an inner transaction also keeps every outer one
// open. A transaction in which nothing animated runs its completion at once,
// as it is committed. Main thread only.
class Transaction {
public:
    static void begin();
    // Closes the innermost transaction; its completion runs now when nothing
    // it holds still animates, else as the last of them ends.
    static void commit();
    // The completion of the innermost open transaction (replacing one set
    // before); ignored outside a transaction.
    static void setCompletionBlock(std::function<void()> block);
    // Whether a transaction is open.
    static bool isOpen();

    // Whether layer changes skip their implicit actions, and the duration
    // implicit actions and explicit animations without one of their own
    // take. Set on the innermost open transaction (ignored outside one); a
    // transaction that sets neither takes the values of those around it,
    // else no disabling and 0.25 seconds.
    static void setDisableActions(bool disable);
    static bool disableActions();
    static void setAnimationDuration(double duration);
    static double animationDuration();

    // Registers an animation that starts now with every open transaction;
    // the answer is to be called once when it ends (it does nothing when no
    // transaction was open).
    static std::function<void()> trackAnimation();
};

}  // namespace ui
