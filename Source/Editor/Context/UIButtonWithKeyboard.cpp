/*
 * Gives a button a hidden text field and forwards that field's edits, and the keyboard it brings
 * up, to callbacks on one target. The button registers for keyboard show, hide and frame
 * notifications. It tracks in `m_own_keyboard` whether the keyboard on screen belongs to its own
 * field. The show and hide callbacks fire only for that keyboard. Frame changes are converted into
 * root-view coordinates before they are passed on. Every callback needs both the target and its
 * own function set.
 */
#include "Editor/Context/UIButtonWithKeyboard.h"

#include "Platform/foundation/NotificationCenter.h"
#include "Platform/ui/Keyboard.h"
#include "Platform/ui/ViewController.h"
#include "Platform/ui/Window.h"

// `setUp` calls `shared_from_this`, which needs an owning shared pointer, so it can only run after
// `make_shared` and never in the constructor.
std::shared_ptr<UIButtonWithKeyboard> UIButtonWithKeyboard::create(ui::Rect frame) {
  auto button = std::make_shared<UIButtonWithKeyboard>(frame);
  button->setUp();
  return button;
}

UIButtonWithKeyboard::UIButtonWithKeyboard(ui::Rect frame) : ui::Button(frame) {}

UIButtonWithKeyboard::~UIButtonWithKeyboard() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void UIButtonWithKeyboard::setUp() {
  auto& center = platform::NotificationCenter::defaultCenter();
  // Unregistered by the destructor, so the raw pointer never outlives us.
  center.addObserver(this, ui::KeyboardWillShowNotification, nullptr,
                     [this](const platform::Notification&) { keyboardWillShow(); });
  center.addObserver(this, ui::KeyboardWillHideNotification, nullptr,
                     [this](const platform::Notification&) { keyboardWillHide(); });
  center.addObserver(this, ui::KeyboardDidChangeFrameNotification, nullptr,
                     [this](const platform::Notification& note) {
                       // A notification without an end frame is ignored.
                       if (const auto* frame = note.info<ui::Rect>(ui::KeyboardFrameEndUserInfoKey))
                         keyboardDidChange(*frame);
                     });

  // The field covers the button's bounds but stays hidden; it is only a place for keyboard input.
  m_text_field = std::make_shared<ui::TextField>(bounds());
  m_text_field->setHidden(true);
  auto self = std::static_pointer_cast<UIButtonWithKeyboard>(shared_from_this());
  m_text_field->setDelegate(std::shared_ptr<ui::TextFieldDelegate>(self, self.get()));
  ui::TextInputTraits& traits = m_text_field->traits();
  traits.autocapitalizationType = ui::AutocapitalizationType::Words;
  traits.returnKeyType = ui::ReturnKeyType::Done;
  traits.enablesReturnKeyAutomatically = true;
  traits.autocorrectionType = ui::AutocorrectionType::No;
  m_text_field->setClearButtonMode(ui::TextFieldViewMode::Always);
  std::weak_ptr<UIButtonWithKeyboard> weak = self;
  // The handler captures a weak pointer, so an edit that arrives after the button is gone does
  // nothing.
  m_text_field->addTarget(ui::ControlEventEditingChanged, [weak](ui::Control& field) {
    if (auto button = weak.lock()) button->on_text_changed(static_cast<ui::TextField&>(field));
  });
  addSubview(m_text_field);
}

bool UIButtonWithKeyboard::textFieldShouldReturn(ui::TextField& field) {
  field.resignFirstResponder();
  // Returning false keeps the return key from inserting anything; closing the keyboard is all it
  // does.
  return false;
}

void UIButtonWithKeyboard::on_text_changed(ui::TextField& field) {
  if (onTextChangedTarget && onTextChangedSelector) onTextChangedSelector(field.text());
}

void UIButtonWithKeyboard::textFieldDidChangeSelection(ui::TextField& field) {
  if (onTextChangedTarget && onSelectionChangedSelector) onSelectionChangedSelector(field);
}

void UIButtonWithKeyboard::keyboardWillShow() {
  // A keyboard raised by any other responder leaves `m_own_keyboard` false, so the hide and frame
  // callbacks stay silent for it too.
  if (!m_text_field->isFirstResponder()) return;
  m_own_keyboard = true;
  // The target may let go of this button while told.
  auto keep = shared_from_this();
  if (onTextChangedTarget && onKeyboardShowHideSelector) onKeyboardShowHideSelector(true);
}

void UIButtonWithKeyboard::keyboardWillHide() {
  // The flag is cleared before calling out, so a second hide notification reports nothing.
  if (!m_own_keyboard) return;
  m_own_keyboard = false;
  auto keep = shared_from_this();
  if (onTextChangedTarget && onKeyboardShowHideSelector) onKeyboardShowHideSelector(false);
}

void UIButtonWithKeyboard::keyboardDidChange(ui::Rect screen_frame) {
  if (!m_own_keyboard || !onTextChangedTarget || !onKeyboardChangeSelector) return;
  ui::Rect frame = screen_frame;
  // A button outside any window passes the frame on unconverted. Inside a window, the root
  // controller's view is used if it is loaded, otherwise the window itself.
  if (ui::Window* window = this->window()) {
    const auto& root = window->rootViewController();
    const ui::View* root_view = root && root->isViewLoaded() ? root->viewIfLoaded().get() : window;
    frame = root_view->convertRectFromView(screen_frame, nullptr);
  }
  auto keep = shared_from_this();
  onKeyboardChangeSelector(frame);
}
