/*
 * Shows the peers found in a discovery folder as rows, invites the one tapped and enables Done
 * once a row reads as connected. A folder change hops to the main queue, rereads the entries into
 * found_, overlays the session's state for the invited peer and rebuilds the rows. found_ is the
 * model and the rows are thrown away and remade from it, so a change to found_ shows only after
 * refreshRows(). Callbacks capture a raw pointer together with a weak alive_ token and check the
 * token before touching the controller.
 */
#include "platform/peer/BrowserViewController.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/peer/Session.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/StackView.h"

namespace mc {

namespace browser_detail {

// notConnected leaves the switch to share the final return, which also covers a value outside the
// enumeration. refreshRows() compares against the exact text "Connected", so the two must change
// together.
const char* stateText(SessionState state) {
    switch (state) {
        case SessionState::connecting:
            return "Connecting";
        case SessionState::connected:
            return "Connected";
        case SessionState::notConnected:
            break;
    }
    return "Not connected";
}

}  // namespace browser_detail

// The session may be null: peers are then still listed, but inviting does nothing and Cancel only
// tells the delegate.
BrowserViewController::BrowserViewController(std::string serviceType, std::shared_ptr<Session> session)
    : serviceType_(std::move(serviceType)), session_(std::move(session)) {}

BrowserViewController::~BrowserViewController() {
    *alive_ = false;
    // Drops the watcher before the other members are torn down, as its callback refers to this
    // controller.
    watcher_.reset();
}

void BrowserViewController::loadView() {
    auto root = ui::create<ui::View>();
    root->setAccessibilityIdentifier("peer.browser");
    // Kept as a member because refreshRows() empties and refills it; the title and buttons around
    // it stay in place.
    rows_ = ui::create<ui::StackView>();
    rows_->setAxis(ui::LayoutConstraintAxis::Vertical);
    rows_->setSpacing(8);
    titleLabel_ = ui::create<ui::Label>();
    titleLabel_->setText("Choose a device");
    titleLabel_->setAccessibilityIdentifier("peer.title");
    doneButton_ = ui::Button::buttonWithType(ui::ButtonType::System);
    doneButton_->setTitle("Done", ui::ControlStates::Normal);
    doneButton_->setAccessibilityIdentifier("peer.done");
    // Starts disabled, as nobody is connected yet; refreshRows() turns it on and off from then on.
    doneButton_->setEnabled(false);
    cancelButton_ = ui::Button::buttonWithType(ui::ButtonType::System);
    cancelButton_->setTitle("Cancel", ui::ControlStates::Normal);
    cancelButton_->setAccessibilityIdentifier("peer.cancel");
    auto* self = this;
    // Held weakly, so the button actions do not keep the token alive: it expires with the
    // controller, and the actions then return early.
    std::weak_ptr<bool> alive = alive_;
    doneButton_->addAction(ui::ControlEvent::TouchUpInside, [self, alive] {
        if (alive.expired()) return;
        if (auto delegate = self->delegate_.lock()) delegate->browserViewControllerDidFinish(*self);
    });
    cancelButton_->addAction(ui::ControlEvent::TouchUpInside, [self, alive] {
        if (alive.expired()) return;
        // Disconnects before telling the delegate, so the session has already been asked to end
        // when the delegate reacts.
        if (self->session_) self->session_->disconnect();
        if (auto delegate = self->delegate_.lock()) delegate->browserViewControllerWasCancelled(*self);
    });
    auto stack = ui::create<ui::StackView>();
    stack->setAxis(ui::LayoutConstraintAxis::Vertical);
    stack->setSpacing(12);
    stack->addArrangedSubview(titleLabel_);
    stack->addArrangedSubview(rows_);
    stack->addArrangedSubview(doneButton_);
    stack->addArrangedSubview(cancelButton_);
    stack->setFrame(fnd::Rect(16, 44, 343, 600));
    root->addSubview(stack);
    setView(root);
}

void BrowserViewController::viewDidLoad() {
    auto folder = DiscoveryFolder::forServiceType(serviceType_);
    // Without a folder for the service type nothing is watched and the list stays as it is.
    if (!folder) return;
    std::weak_ptr<bool> alive = alive_;
    auto* self = this;
    watcher_ = std::make_unique<DiscoveryWatcher>(folder->path(), [self, alive] {
        // The reload touches views, so it is moved to the main queue. The token is tested there,
        // when the task runs, because the controller may have gone while it was waiting.
        fnd::DispatchQueue::main().async([self, alive] {
            if (!alive.expired()) self->reloadFoundPeers();
        });
    });
}

// Rebuilds the list from the folder, so peers whose entry has vanished drop out. State and code
// are carried over by id, since the folder entries do not hold them.
void BrowserViewController::reloadFoundPeers() {
    std::vector<FoundPeer> found;
    if (auto folder = DiscoveryFolder::forServiceType(serviceType_)) {
        for (auto& entry : folder->entries()) {
            // This device's own entry is in the folder too and must not be offered as a peer.
            if (session_ && entry.id == session_->myPeerID()->uniqueId()) continue;
            FoundPeer peer{std::move(entry), {}, {}};
            for (const auto& known : found_) {
                if (known.entry.id == peer.entry.id) {
                    peer.state = known.state;
                    peer.code = known.code;
                }
            }
            found.push_back(std::move(peer));
        }
    }
    found_ = std::move(found);
    // Must follow the assignment to found_, so the invited peer's live state lands on the new
    // list, and precede the redraw that shows it.
    sessionPeerChanged();
    refreshRows();
}

void BrowserViewController::invitePeerAtIndex(size_t index) {
    if (index >= found_.size() || !session_) return;
    // This peer counts among the maximum.
    const int64_t taking = static_cast<int64_t>(session_->connectedPeers().size()) + 2;
    // invitedId_ also blocks a second invitation; it is freed when the session reports that peer
    // as not connected.
    if (taking > maximumNumberOfPeers_ || !invitedId_.empty()) return;
    // A copy, so it does not depend on found_, which a reload replaces.
    const DiscoveryEntry entry = found_[index].entry;
    auto peer = PeerID::make(entry.displayName, entry.id);
    std::weak_ptr<bool> alive = alive_;
    auto* self = this;
    const std::string id = entry.id;
    // The code is delivered through a callback and passed on by the main queue, so its update
    // comes after the one below, which sets the state with no code yet.
    if (!session_->invitePeer(peer, entry.port, [self, alive, id](std::string code) {
            fnd::DispatchQueue::main().async([self, alive, id, code] {
                if (!alive.expired()) self->updatePeer(id, "Connecting", code);
            });
        })) {
        // The invitation did not start, so invitedId_ stays empty and the user can try again.
        return;
    }
    invitedId_ = id;
    updatePeer(id, "Connecting", "");
}

void BrowserViewController::updatePeer(const std::string& id, std::string state, std::string code) {
    for (auto& peer : found_) {
        if (peer.entry.id != id) continue;
        peer.state = std::move(state);
        // An empty code means "no news" and leaves the one already shown.
        if (!code.empty()) peer.code = std::move(code);
    }
    refreshRows();
}

// Copies the session's state for the invited peer into found_ without redrawing;
// reloadFoundPeers() calls refreshRows() afterwards.
void BrowserViewController::sessionPeerChanged() {
    if (invitedId_.empty() || !session_) return;
    // The name is left blank because the id is what identifies the peer here.
    auto peer = PeerID::make("", invitedId_);
    const SessionState state = session_->stateOfPeer(*peer);
    for (auto& found : found_) {
        if (found.entry.id != invitedId_) continue;
        found.state = browser_detail::stateText(state);
        // The code belongs to one invitation and is meaningless once that has ended.
        if (state == SessionState::notConnected) found.code.clear();
    }
    // Frees the slot, so another peer, or the same one again, can be invited.
    if (state == SessionState::notConnected) invitedId_.clear();
}

void BrowserViewController::refreshRows() {
    // The view may not have been loaded yet; found_ keeps the data until it is.
    if (!rows_) return;
    // A copy, because the loop removes rows from the list it would otherwise be walking.
    const auto previous = rows_->arrangedSubviews();
    for (const auto& row : previous) {
        rows_->removeArrangedSubview(row);
        row->removeFromSuperview();
    }
    bool connected = false;
    for (size_t i = 0; i < found_.size(); ++i) {
        const FoundPeer& peer = found_[i];
        // Gives identifiers by position, such as "peer.row.0", "peer.row.0.state" and
        // "peer.row.0.code".
        const std::string prefix = "peer.row." + std::to_string(i);
        auto row = ui::create<ui::StackView>();
        row->setAxis(ui::LayoutConstraintAxis::Horizontal);
        auto name = ui::Button::buttonWithType(ui::ButtonType::System);
        name->setTitle(peer.entry.displayName, ui::ControlStates::Normal);
        name->setAccessibilityIdentifier(prefix);
        std::weak_ptr<bool> alive = alive_;
        auto* self = this;
        // Captures the position, not the peer: it holds because the rows are remade whenever the
        // list is reloaded, and invitePeerAtIndex() checks the range.
        name->addAction(ui::ControlEvent::TouchUpInside, [self, alive, i] {
            if (!alive.expired()) self->invitePeerAtIndex(i);
        });
        auto state = ui::create<ui::Label>();
        state->setText(peer.state);
        state->setAccessibilityIdentifier(prefix + ".state");
        auto code = ui::create<ui::Label>();
        code->setText(peer.code);
        code->setAccessibilityIdentifier(prefix + ".code");
        row->addArrangedSubview(name);
        row->addArrangedSubview(state);
        row->addArrangedSubview(code);
        rows_->addArrangedSubview(row);
        connected = connected || peer.state == "Connected";
    }
    // One connected row is enough; with no rows, or after the last peer has left, Done is disabled
    // again.
    if (doneButton_) doneButton_->setEnabled(connected);
}

}  // namespace mc
