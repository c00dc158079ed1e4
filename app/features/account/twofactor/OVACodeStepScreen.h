#pragma once

// What the newer two-factor code and recovery-key steps share: the title, the grouped code
// field filtered by the model's formatter, the link to the other step, back and next. Next
// follows the model's verdict on the code; an empty code takes the keyboard when the step
// appears; every view-delegate call is carried to the main queue.

#include <memory>
#include <string>

#include "app/features/account/signin/OVAAuthenticationScreen.h"
#include "platform/foundation/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TextField.h"

namespace orv {

class OVCodeFormatter;

class OVACodeStepScreen : public OVAAuthenticationScreen, public ui::TextFieldDelegate {
public:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // The model's formatter filters the field; its code shows formatted; Next follows it.
    void configureView();
    void updateNextButtonEnabledState();
    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, const fnd::Range& range,
                                                const std::string& replacement) override;

    std::weak_ptr<ui::Label> titleLabel;
    std::weak_ptr<ui::TextField> codeTextField;
    std::weak_ptr<ui::Button> otherStepButton;
    std::weak_ptr<ui::Button> backButton;
    std::weak_ptr<ui::Button> nextButton;

protected:
    // The model as the step sees it.
    virtual bool hasModel() const = 0;
    virtual std::shared_ptr<OVCodeFormatter> formatter() const = 0;
    virtual const std::string& code() const = 0;
    virtual void setCode(std::string code) = 0;
    virtual bool allowsSubmit() const = 0;
    virtual void submit() = 0;
    virtual void switchStep() = 0;
    virtual void cancel() = 0;
    // The step's texts.
    virtual std::string stepTitle() const = 0;
    virtual std::string backTitle() const = 0;
    virtual std::string nextTitle() const = 0;
    virtual std::string placeholder() const = 0;
    virtual fnd::AttributedString otherStepTitle(const fnd::TextAttributes& regular,
                                                 const fnd::TextAttributes& action) const = 0;
    void relabel() override;

    // The layout of both steps under `prefix` ("submitMFACode", "submitRecoveryCode"): ids
    // "<prefix>.field", "<prefix>.<other>", "<prefix>.back", "<prefix>.next".
    static ui::Layouts::TopLevelObjects buildLayout(ui::LayoutContext& context, OVACodeStepScreen* owner,
                                                    const std::string& prefix, const std::string& other);

private:
    void codeEditingChanged();
};

}  // namespace orv
