/*
 * Runs a single-code entry screen whose model, texts and actions come from a subclass through
 * virtual calls. buildLayout creates the views and hands them to the owner's weak outlets;
 * viewDidLoad styles them, connects their events and pulls in the model. After that an edit first
 * passes the model's formatter as a delegate call, then reaches the model as the code read back
 * from the field, and the model's answer switches Next on or off. The model may be absent at any
 * of these points, so hasModel() is asked before formatter(), code() or allowsSubmit().
 */
#include "app/features/account/twofactor/OVACodeStepScreen.h"

#include "app/core/foundation/text/OVCodeFormatter.h"
#include "app/features/account/signin/OVAEditableTextField.h"
#include "app/features/account/signin/kit/OVAViewStyles.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/View.h"

namespace orv {

ui::Layouts::TopLevelObjects OVACodeStepScreen::buildLayout(ui::LayoutContext& context, OVACodeStepScreen* owner,
                                                            const std::string& prefix, const std::string& other) {
    auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
    // An empty id leaves the view without an accessibility identifier, as for the title; otherwise
    // prefix "submitMFACode" and id "field" give "submitMFACode.field".
    auto add = [&](auto view, const std::string& id) {
        if (!id.empty()) view->setAccessibilityIdentifier(prefix + "." + id);
        root->addSubview(view);
        return view;
    };
    auto back = add(context.make<ui::Button>(), "back");
    auto title = add(context.make<ui::Label>(), "");
    auto field = add(context.make<ui::TextField>(), "field");
    auto link = add(context.make<ui::Button>(), other);
    auto next = add(context.make<ui::Button>(), "next");
    // The outlets are weak, so once this function returns it is the tree under root that has to
    // keep the views alive. Without an owner the layout is still built, only unconnected.
    if (owner) {
        owner->backButton = back;
        owner->titleLabel = title;
        owner->codeTextField = field;
        owner->otherStepButton = link;
        owner->nextButton = next;
    }
    return ui::Layouts::TopLevelObjects{root};
}

void OVACodeStepScreen::viewDidLoad() {
    if (auto v = titleLabel.lock()) {
        OVAViewStyles::applyTitleStyleTo(*v);
        v->setNumberOfLines(0);
    }
    if (auto v = codeTextField.lock()) OVAViewStyles::applyCodeInputStyleTo(*v);
    if (auto v = otherStepButton.lock()) {
        OVAViewStyles::applyTextButtonStyleTo(*v);
        // The link's title may hold a line break, as the two-factor step's does, so its label must
        // not be held to one line.
        v->titleLabel()->setNumberOfLines(0);
    }
    if (auto v = backButton.lock()) OVAViewStyles::applyBackButtonStyleTo(*v);
    if (auto v = nextButton.lock()) OVAViewStyles::applyNextButtonStyleTo(*v);
    auto bind = [this](const std::weak_ptr<ui::Button>& weak, std::function<void()> action) {
        if (auto button = weak.lock()) connections().onAction(*button, ui::ControlEvent::TouchUpInside, std::move(action));
    };
    bind(nextButton, [this] { submit(); });
    bind(otherStepButton, [this] { switchStep(); });
    bind(backButton, [this] { cancel(); });
    if (auto field = codeTextField.lock()) {
        connections().onAction(*field, ui::ControlEvent::EditingChanged, [this] { codeEditingChanged(); });
    }
    // The base sets the texts (relabel) now and on every language change.
    OVAAuthenticationScreen::viewDidLoad();
    // A model set before the view was loaded was turned away by configureView, so it is picked up
    // here.
    configureView();
}

void OVACodeStepScreen::relabel() {
    if (auto v = titleLabel.lock()) v->setText(stepTitle());
    if (auto v = nextButton.lock()) v->setTitle(nextTitle(), ui::ControlStates::Normal);
    if (auto v = backButton.lock()) v->setTitle(backTitle(), ui::ControlStates::Normal);
    if (auto v = codeTextField.lock()) v->setPlaceholder(placeholder());
    if (auto v = otherStepButton.lock()) {
        // The two looks are derived from the button itself, then passed to the subclass, which
        // decides which part of the title gets which.
        const auto [regular, action] = twoPartAttributes(*v);
        v->setAttributedTitle(otherStepTitle(regular, action), ui::ControlStates::Normal);
    }
}

void OVACodeStepScreen::configureView() {
    // View and model can arrive in either order: the call made while one is missing does nothing,
    // and the one made when both are there does the work.
    if (!isViewLoaded() || !hasModel()) return;
    if (auto field = codeTextField.lock()) {
        // Object and TextFieldDelegate are separate bases of the screen, so getting from one to
        // the other takes a dynamic cast.
        field->setDelegate(std::dynamic_pointer_cast<ui::TextFieldDelegate>(self<fnd::Object>()));
        if (const auto f = formatter()) field->setText(f->formattedCodeFromString(code()));
    }
    updateNextButtonEnabledState();
}

void OVACodeStepScreen::updateNextButtonEnabledState() {
    // The test order matters: allowsSubmit() is reached only with a model, and without one Next is
    // disabled.
    if (auto button = nextButton.lock()) button->setEnabled(hasModel() && allowsSubmit());
}

void OVACodeStepScreen::codeEditingChanged() {
    const auto f = hasModel() ? formatter() : nullptr;
    if (!f) return;
    // The model gets the code the formatter reads out of the text, not the text as displayed;
    // configureView does the reverse conversion. Next is refreshed afterwards because the verdict
    // depends on the new code.
    if (auto field = codeTextField.lock()) setCode(f->codeFromString(field->text()));
    updateNextButtonEnabledState();
}

// True lets the field apply the edit itself, which is the answer for a foreign field or when there
// is no formatter. Otherwise the formatter decides, working on the field through the editable
// wrapper.
bool OVACodeStepScreen::textFieldShouldChangeCharactersInRange(ui::TextField& field, const fnd::Range& range,
                                                               const std::string& replacement) {
    const auto f = hasModel() ? formatter() : nullptr;
    if (&field != codeTextField.lock().get() || !f) return true;
    OVAEditableTextField editable(field);
    return f->textField(editable, range, replacement);
}

void OVACodeStepScreen::viewDidAppear(bool animated) {
    OVAAuthenticationScreen::viewDidAppear(animated);
    // A code already entered leaves the keyboard down when the user returns to the step.
    if (hasModel() && code().empty()) {
        if (auto field = codeTextField.lock()) field->becomeFirstResponder();
    }
}

void OVACodeStepScreen::viewDidLayoutSubviews() {
    OVAAuthenticationScreen::viewDidLayoutSubviews();
    layoutStepColumn(backButton.lock(),
                     {{titleLabel.lock(), 64, 24}, {codeTextField.lock(), 48, 16}, {otherStepButton.lock(), 48, 24}},
                     nextButton.lock());
}

}  // namespace orv
