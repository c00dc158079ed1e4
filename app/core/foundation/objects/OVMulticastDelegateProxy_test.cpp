/*
 * Checks that a proxy for several delegates answers for, and forwards calls to, just those that
 * implement the named operation. ListDelegate is the interface, and Recorder implements it with a
 * set of selector names chosen at run time, so one class can play a delegate with both operations,
 * one or none. The tests add recorders to a proxy, invoke an operation by selector name and member
 * pointer, then read the rows each recorder received. They keep the delegates alive through their
 * own shared pointers, because the proxy is expected to hold them weakly.
 */
#include "app/core/foundation/objects/OVMulticastDelegateProxy.h"

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orv {
namespace {

class ListDelegate : public OVDelegateProtocol {
public:
    static const OVProtocolDescription& protocolDescription() {
        // Only these two selectors are declared; the test of undeclared operations depends on
        // "extra" being absent here.
        static const OVProtocolDescription description("ListDelegate", {},
                                                       {{"didSelect"}, {"heightForRow"}});
        return description;
    }

    virtual void didSelect(int row) { (void)row; }
    virtual double heightForRow(int row) const {
        (void)row;
        return 0;
    }
};

// Implements the operations named in `implemented` and records the calls it gets.
class Recorder : public fnd::Object, public ListDelegate {
public:
    Recorder(std::set<std::string> implemented, double height)
        : implemented_(std::move(implemented)), height_(height) {}

    bool respondsTo(std::string_view selector) const override {
        // The set compares plain strings, so the view is copied into one for the lookup.
        return implemented_.count(std::string(selector)) > 0;
    }
    // Records the row without consulting implemented_, so a call wrongly forwarded to a delegate
    // that doesn't claim the operation still shows up in the counts.
    void didSelect(int row) override { selected.push_back(row); }
    double heightForRow(int) const override { return height_; }
    // Not part of the interface.
    void extra() {}

    std::vector<int> selected;

private:
    std::set<std::string> implemented_;
    double height_;
};

class Stranger : public fnd::Object {};

std::shared_ptr<Recorder> recorder(std::set<std::string> implemented, double height = 0) {
    return std::make_shared<Recorder>(std::move(implemented), height);
}

TEST(OVMulticastDelegateProxyTest, ForwardsToEveryImplementingDelegate) {
    struct Case {
        const char* name;
        std::vector<std::set<std::string>> delegates;
        bool responds;
        bool directTarget;               // exactly one delegate implements the operation
        std::vector<int> expectedCalls;  // per delegate: calls received
        double height;                   // last implementing delegate's answer, 0 when none
    };
    const std::vector<Case> cases = {
        {"two implement",
         {{"didSelect", "heightForRow"}, {"didSelect", "heightForRow"}},
         true,
         false,
         {1, 1},
         2},
        {"one implements", {{}, {"didSelect", "heightForRow"}}, true, true, {0, 1}, 2},
        {"none implements", {{}, {}}, false, false, {0, 0}, 0},
        {"no delegates", {}, false, false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<Recorder>> delegates;
        OVMulticastDelegateProxy<ListDelegate> proxy;
        double height = 1;
        for (const auto& implemented : c.delegates) {
            // Heights are 1, 2 and so on in the order of adding, so an expected 2 shows that the
            // second delegate's answer was returned, and an expected 0 can't have come from a
            // recorder.
            delegates.push_back(recorder(implemented, height++));
            proxy.addDelegate(delegates.back());
        }

        EXPECT_EQ(proxy.respondsToSelector("didSelect"), c.responds);
        auto target = proxy.forwardingTargetForSelector("didSelect");
        EXPECT_EQ(target != nullptr, c.directTarget);
        if (c.directTarget) {
            // The one case with a direct target has its implementing delegate at index 1; a new
            // case with it elsewhere needs this index changed.
            EXPECT_EQ(target, delegates[1]);
        }

        proxy.invoke("didSelect", &ListDelegate::didSelect, 7);
        for (size_t i = 0; i < delegates.size(); ++i) {
            // expectedCalls is indexed without a bounds check, so each case needs one count per
            // delegate.
            EXPECT_EQ(delegates[i]->selected.size(), static_cast<size_t>(c.expectedCalls[i]));
        }
        EXPECT_EQ(proxy.invoke("heightForRow", &ListDelegate::heightForRow, 3), c.height);
    }
}

TEST(OVMulticastDelegateProxyTest, UndeclaredOperationIsNeverAnswered) {
    OVMulticastDelegateProxy<ListDelegate> proxy;
    // The delegate itself claims "extra", so the refusals below can only come from the protocol's
    // declaration.
    auto delegate = recorder({"didSelect", "extra"});
    proxy.addDelegate(delegate);
    EXPECT_FALSE(proxy.respondsToSelector("extra"));
    EXPECT_EQ(proxy.forwardingTargetForSelector("extra"), nullptr);
    EXPECT_TRUE(OVMulticastDelegateProxy<ListDelegate>::declaresSelector("didSelect"));
    EXPECT_FALSE(OVMulticastDelegateProxy<ListDelegate>::declaresSelector("extra"));
}

TEST(OVMulticastDelegateProxyTest, RejectsAnObjectThatDoesNotImplementTheInterface) {
    OVMulticastDelegateProxy<ListDelegate> proxy;
    auto stranger = std::make_shared<Stranger>();
    try {
        // The cast hides the static type, which leaves conformance to be checked at run time.
        proxy.addDelegate(std::static_pointer_cast<fnd::Object>(stranger));
        FAIL() << "expected std::invalid_argument";
    } catch (const std::invalid_argument& error) {
        EXPECT_EQ(std::string(error.what()), "Delegate " + stranger->description() +
                                                 " doesn't conform to protocol " +
                                                 "'ListDelegate'");
    }
    EXPECT_TRUE(proxy.delegates().empty());

    // An object that does implement it is accepted through the same run-time path.
    fnd::ObjectPtr conforming = recorder({"didSelect"});
    proxy.addDelegate(conforming);
    EXPECT_EQ(proxy.delegates().size(), 1u);
}

TEST(OVMulticastDelegateProxyTest, HoldsDelegatesWeaklyAndOnce) {
    auto kept = recorder({"didSelect"});
    // The same delegate is passed twice and must count once: with the transient one added below,
    // the size is 2, not 3.
    OVMulticastDelegateProxy<ListDelegate> proxy({kept, kept});
    {
        auto transient = recorder({"didSelect"});
        proxy.addDelegate(transient);
        EXPECT_EQ(proxy.delegates().size(), 2u);
    }
    // No removal was requested; the transient delegate's last owner went out of scope, which
    // leaves kept as the single direct target.
    EXPECT_EQ(proxy.delegates().size(), 1u);
    EXPECT_EQ(proxy.forwardingTargetForSelector("didSelect"), kept);

    proxy.removeDelegate(kept);
    EXPECT_FALSE(proxy.respondsToSelector("didSelect"));
}

// A delegate that, while being called, removes itself and adds another delegate.
class Rearranging : public Recorder {
public:
    Rearranging(OVMulticastDelegateProxy<ListDelegate>& proxy, std::shared_ptr<Recorder> next)
        : Recorder({"didSelect"}, 0), proxy_(proxy), next_(std::move(next)) {}
    void didSelect(int row) override {
        Recorder::didSelect(row);
        // shared_from_this needs an object already owned by a shared pointer, so the test creates
        // this one with make_shared.
        proxy_.removeDelegate(std::dynamic_pointer_cast<Recorder>(shared_from_this()));
        proxy_.addDelegate(next_);
    }

private:
    OVMulticastDelegateProxy<ListDelegate>& proxy_;
    std::shared_ptr<Recorder> next_;
};

TEST(OVMulticastDelegateProxyTest, DelegateMayChangeTheSetDuringACall) {
    OVMulticastDelegateProxy<ListDelegate> proxy;
    auto next = recorder({"didSelect"});
    auto rearranging = std::make_shared<Rearranging>(proxy, next);
    auto other = recorder({"didSelect"});
    proxy.addDelegates(std::vector<std::shared_ptr<Recorder>>{rearranging, other});

    // The call goes to the set as it was when the call began.
    proxy.invoke("didSelect", &ListDelegate::didSelect, 1);
    EXPECT_EQ(rearranging->selected.size(), 1u);
    EXPECT_EQ(other->selected.size(), 1u);
    EXPECT_TRUE(next->selected.empty());

    // The set is now other and next, so their totals become 2 and 1 while the removed delegate
    // stays at 1.
    proxy.invoke("didSelect", &ListDelegate::didSelect, 2);
    EXPECT_EQ(rearranging->selected.size(), 1u);
    EXPECT_EQ(other->selected.size(), 2u);
    EXPECT_EQ(next->selected.size(), 1u);
}

}  // namespace
}  // namespace orv
