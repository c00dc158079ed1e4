#include "platform/ui/UIClasses.h"

#include <mutex>

#include "platform/ui/ClassRegistration.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutGuide.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextLayer.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

void registerClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        // "UIObject": the plain name belongs to the application's record root.
        registerClass<Object, fnd::Object>("UIObject");
        registerClass<Application, Responder>();
        registerClass<Button, Control>();
        registerClass<Control, View>();
        registerClass<ImageView, View>();
        registerClass<Label, View>();
        registerClass<Layer, Object>();
        registerClass<LayoutConstraint, Object>();
        registerClass<LayoutGuide, Object>();
        registerClass<Screen, Object>();
        registerClass<ScrollView, View>();
        registerClass<SearchBar, View>();
        registerClass<ShapeLayer, Layer>();
        registerClass<StackView, View>();
        registerClass<TextField, Control>();
        registerClass<TextLayer, Layer>();
        registerClass<TextView, ScrollView>();
        registerClass<Responder, Object>();
        registerClass<View, Responder>();
        registerClass<Window, View>();
    });
}

}  // namespace ui
