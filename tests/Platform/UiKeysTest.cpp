// The desktop's editing keys: which key stands for which command, which
// screen a command reaches (an alert first, then the shown screens front to
// back), what an alert does with Escape and Return, and the window's focus
// and minimising as the application's life cycle.
#include <SDL2/SDL.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/foundation/NotificationCenter.h"
#include "Platform/ui/Controls.h"
#include "Platform/ui/DAAlertController.h"
#include "Platform/ui/LifeCycle.h"
#include "Platform/ui/SdlInput.h"
#include "Platform/ui/TextField.h"
#include "Platform/ui/ViewController.h"
#include "UiFixture.h"
#include "support/VirtualMainLoop.h"

using namespace ui;

namespace {

// A screen that notes the commands it is given and takes them when told to.
class KeyScreen : public ViewController, public KeyCommandTarget {
 public:
  // Records every command, even one it declines. Returning false lets the command go on to the
  // screens behind, as the frontmost-screen test shows.
  bool performKeyCommand(KeyCommand command) override {
    commands.push_back(command);
    return takes;
  }
  std::vector<KeyCommand> commands;
  // Set to false to make this screen decline its commands.
  bool takes = true;
};

// Fixture that builds SDL events by hand and feeds them through its own SdlInput, with a virtual
// main loop in place of real time.
class KeysTest : public UiTest {
 protected:
  // The zero-initialised event has only the fields that key handling reads filled in. The scancode
  // defaults to unknown; only the layout test passes a key's physical place.
  SDL_Event keyDown(SDL_Keycode sym, Uint16 mod = KMOD_NONE, bool repeat = false,
                    SDL_Scancode place = SDL_SCANCODE_UNKNOWN) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    // Each built event advances the fixture's clock by 16 ms, so timestamps rise strictly within a
    // test: 5016, 5032, and so on.
    e.common.timestamp = m_ms += 16;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = place;
    e.key.keysym.mod = mod;
    // 1 marks an auto-repeat of a held key. The table tests treat it differently for Undo and
    // Delete.
    e.key.repeat = repeat ? 1 : 0;
    return e;
  }
  // A key let go; `mod` is what is still held.
  SDL_Event keyUp(SDL_Keycode sym, Uint16 mod = KMOD_NONE, SDL_Scancode place = SDL_SCANCODE_UNKNOWN) {
    // Built through keyDown, so a release also advances the clock and always has repeat 0. Only
    // the type changes.
    SDL_Event e = keyDown(sym, mod, false, place);
    e.type = SDL_KEYUP;
    return e;
  }
  // A committed text event. snprintf truncates to SDL's fixed text buffer and always
  // null-terminates it.
  SDL_Event textInput(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.common.timestamp = m_ms += 16;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    return e;
  }
  // SDL_Event is a union. Motion events carry their position in motion, and presses and releases
  // carry it in button, so the wrong member would put the coordinates where the handler doesn't
  // read them.
  SDL_Event button(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.common.timestamp = m_ms += 16;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
    } else {
      e.button.x = x;
      e.button.y = y;
      e.button.button = SDL_BUTTON_LEFT;
    }
    return e;
  }
  // Each screen's view is added to the window on top of those added before, so the last screen
  // shown is the frontmost.
  std::shared_ptr<KeyScreen> showScreen(Rect frame = {0, 0, 1024, 768}) {
    auto screen = std::make_shared<KeyScreen>();
    screen->view()->setFrame(frame);
    window->addSubview(screen->view());
    return screen;
  }

  SdlInput input;
  // The clock's starting value. Every helper adds 16 before stamping an event.
  Uint32 m_ms = 5000;
  testsupport::VirtualMainLoop loop;
};

}  // namespace

// Each case is a single press checked against the command it must produce, or against no command
// at all. A held Ctrl+Z repeats Undo, but a held Delete produces nothing.
TEST_F(KeysTest, EachEditingKeyStandsForOneCommand) {
  struct Case {
    SDL_Keycode sym;
    Uint16 mod;
    bool repeat;
    std::optional<KeyCommand> command;
  };
  const Case cases[] = {
      {SDLK_z, KMOD_LCTRL, false, KeyCommand::Undo},
      {SDLK_z, KMOD_RCTRL, true, KeyCommand::Undo},  // held: undoes again
      {SDLK_z, KMOD_LCTRL | KMOD_LSHIFT, false, KeyCommand::Redo},
      {SDLK_y, KMOD_LCTRL, false, KeyCommand::Redo},
      {SDLK_DELETE, KMOD_NONE, false, KeyCommand::Delete},
      {SDLK_BACKSPACE, KMOD_NONE, false, KeyCommand::Delete},
      {SDLK_DELETE, KMOD_NONE, true, std::nullopt},  // one object per press
      {SDLK_ESCAPE, KMOD_NONE, false, KeyCommand::Cancel},
      {SDLK_RETURN, KMOD_NONE, false, KeyCommand::Return},
      {SDLK_KP_ENTER, KMOD_NONE, false, KeyCommand::Return},
      {SDLK_z, KMOD_NONE, false, std::nullopt},
      {SDLK_y, KMOD_LSHIFT, false, std::nullopt},
      {SDLK_DELETE, KMOD_LCTRL, false, std::nullopt},
  };
  auto screen = showScreen();
  for (const Case& c : cases) {
    screen->commands.clear();
    // handle reports whether the event was used. A key that yields no command must come back
    // unused.
    const bool used = input.handle(keyDown(c.sym, c.mod, c.repeat));
    // Declared after handle, it still labels every failing expectation that follows in this round.
    SCOPED_TRACE(std::string(SDL_GetKeyName(c.sym)) + " mod " + std::to_string(c.mod));
    EXPECT_EQ(used, c.command.has_value());
    if (c.command) {
      ASSERT_EQ(screen->commands.size(), 1u);
      EXPECT_EQ(screen->commands[0], *c.command);
    } else {
      EXPECT_TRUE(screen->commands.empty());
    }
  }
}

// front is added after back and is 300 by 300. hidden is added last but hidden, so the command
// passes over it.
TEST_F(KeysTest, CommandsGoToTheFrontmostShownScreenThatTakesThem) {
  auto back = showScreen();
  auto front = showScreen({0, 0, 300, 300});
  auto hidden = showScreen({0, 0, 200, 200});
  hidden->view()->setHidden(true);

  EXPECT_TRUE(input.handle(keyDown(SDLK_z, KMOD_LCTRL)));
  EXPECT_EQ(front->commands.size(), 1u);
  EXPECT_TRUE(back->commands.empty());
  EXPECT_TRUE(hidden->commands.empty());

  front->takes = false;
  // With front declining, the same chord falls through to back. Once back also declines, nothing
  // uses it and handle returns false.
  EXPECT_TRUE(input.handle(keyDown(SDLK_z, KMOD_LCTRL)));
  EXPECT_EQ(back->commands.size(), 1u);
  back->takes = false;
  EXPECT_FALSE(input.handle(keyDown(SDLK_z, KMOD_LCTRL)));
}

TEST_F(KeysTest, ATypedFieldKeepsItsKeysAndADragTakesEscape) {
  auto screen = showScreen();
  auto field = std::make_shared<TextField>(Rect(0, 0, 300, 30));
  screen->view()->addSubview(field);
  field->becomeFirstResponder();
  field->insertText("Salon");
  // The field uses Backspace itself. The press and the held repeat each erase one letter: "Salon"
  // becomes "Salo", then "Sal".
  EXPECT_TRUE(input.handle(keyDown(SDLK_BACKSPACE)));
  EXPECT_TRUE(input.handle(keyDown(SDLK_BACKSPACE, KMOD_NONE, true)));  // held: erases on
  EXPECT_EQ(field->text(), "Sal");
  EXPECT_TRUE(input.handle(keyDown(SDLK_DELETE)));  // nothing after the caret to erase
  EXPECT_EQ(field->text(), "Sal");
  EXPECT_TRUE(screen->commands.empty());  // nothing deleted behind the field
  EXPECT_TRUE(input.handle(keyDown(SDLK_RETURN)));  // the field's own return key
  EXPECT_TRUE(screen->commands.empty());
  field->resignFirstResponder();

  // A drag in progress: Escape gives it up and goes no further; undo and
  // delete wait for the button's release.
  GestureLog pans;
  auto pan = std::make_shared<PanGestureRecognizer>();
  pans.attach(*pan);
  screen->view()->addGestureRecognizer(pan);
  // A press at 400,400 and a move of 100 points start the pan on the screen's view before any key
  // arrives.
  input.handle(button(SDL_MOUSEBUTTONDOWN, 400, 400));
  input.handle(button(SDL_MOUSEMOTION, 500, 400));
  // While the button is down, undo and delete are left unused rather than sent to the screen.
  EXPECT_FALSE(input.handle(keyDown(SDLK_z, KMOD_LCTRL)));
  EXPECT_FALSE(input.handle(keyDown(SDLK_DELETE)));
  EXPECT_TRUE(input.handle(keyDown(SDLK_ESCAPE)));
  EXPECT_EQ(pans.states.back(), GestureState::Cancelled);
  EXPECT_TRUE(screen->commands.empty());
  // The release after a cancelled drag isn't used and leaves no touch behind in the dispatcher.
  EXPECT_FALSE(input.handle(button(SDL_MOUSEBUTTONUP, 520, 400)));
  EXPECT_EQ(Application::shared().touchDispatcher().touchCount(), 0u);
  // With the drag gone, Escape reaches the screen as Cancel.
  EXPECT_TRUE(input.handle(keyDown(SDLK_ESCAPE)));
  ASSERT_EQ(screen->commands.size(), 1u);
  EXPECT_EQ(screen->commands[0], KeyCommand::Cancel);
}

// Runs the same steps once for a TextField and once for a TextView, both reached through the
// EditableText pointer.
TEST_F(KeysTest, EscapeEndsTheTypingOfAnyTextAndGivesItsTextBackAsItWas) {
  auto screen = showScreen();
  for (bool view : {false, true}) {
    SCOPED_TRACE(view ? "text view" : "field");
    std::shared_ptr<View> box;
    EditableText* text = nullptr;
    if (view) {
      auto v = std::make_shared<TextView>(Rect(0, 0, 300, 100));
      // The comma operator sets both names to the one object: the View for the hierarchy and the
      // EditableText for the text.
      box = v, text = v.get();
    } else {
      auto f = std::make_shared<TextField>(Rect(0, 0, 300, 30));
      box = f, text = f.get();
    }
    screen->view()->addSubview(box);
    text->setText("Salon");
    // Whoever follows the typing hears the text given back.
    std::vector<std::string> told;
    // The lambda reads the text when each notification arrives, so told holds the text after each
    // change.
    auto observer = platform::NotificationCenter::defaultCenter().addObserver(
        view ? TextViewTextDidChangeNotification : TextFieldTextDidChangeNotification,
        [&](const platform::Notification&) { told.push_back(text->text()); });
    ASSERT_TRUE(box->becomeFirstResponder());
    // Built by hand rather than through textInput, so its timestamp stays 0 and the fixture's
    // clock doesn't move.
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    std::snprintf(typed.text.text, sizeof typed.text.text, "%s", " bleu");
    EXPECT_TRUE(input.handle(typed));
    // End is used by the text and leaves it unchanged.
    EXPECT_TRUE(input.handle(keyDown(SDLK_END)));
    EXPECT_EQ(text->text(), "Salon bleu");
    // Escape puts back the text from when editing began and resigns the focus. Both the typing and
    // the restore are notified, which gives the two entries in told.
    EXPECT_TRUE(input.handle(keyDown(SDLK_ESCAPE)));
    EXPECT_EQ(text->text(), "Salon");
    EXPECT_FALSE(box->isFirstResponder());
    EXPECT_EQ(told, (std::vector<std::string>{"Salon bleu", "Salon"}));
    EXPECT_TRUE(screen->commands.empty()) << "Escape went no further than the text";
    // The lambda holds references to told and text from this round, which end with it. Removing
    // the observer keeps later notifications from reaching them.
    platform::NotificationCenter::defaultCenter().removeObserver(observer);
    // Removing this round's box leaves the second round's box as the only text on the screen.
    box->removeFromSuperview();
  }
  // With nothing typed, Escape is the screen's again.
  EXPECT_TRUE(input.handle(keyDown(SDLK_ESCAPE)));
  // Exactly one command, so the Escapes used by the two texts never reached the screen.
  EXPECT_EQ(screen->commands, std::vector<KeyCommand>{KeyCommand::Cancel});
}

// Trace from "salon" with the caret at 5. Left to 4, type x: "saloxn", caret 5. Held Left to 4,
// then Delete erases the x forward. Home, type "(". End, type ")". Right at the end stays put.
// Shift+Left selects ")", and Left collapses to its start, 6. Shift+Home selects "(salon", which
// "[" replaces. Up goes to 0 and Down to the end. Ctrl+A selects all for "room".
TEST_F(KeysTest, ArrowsHomeEndDeleteAndSelectAllEditATypedTextAtItsCaret) {
  auto screen = showScreen();
  auto field = std::make_shared<TextField>(Rect(0, 0, 300, 30));
  // With no autocapitalisation, the letters typed in the steps stay as given.
  field->traits().autocapitalizationType = AutocapitalizationType::None;
  screen->view()->addSubview(field);
  field->becomeFirstResponder();
  field->insertText("salon");
  struct Step {
    SDL_Keycode sym;
    Uint16 mod;
    bool repeat;
    const char* typed;  // then typed, when not null
    const char* text;
  };
  const Step steps[] = {
      {SDLK_LEFT, KMOD_NONE, false, "x", "saloxn"},
      {SDLK_LEFT, KMOD_NONE, true, nullptr, "saloxn"},  // held: moves on
      {SDLK_DELETE, KMOD_NONE, false, nullptr, "salon"},
      {SDLK_HOME, KMOD_NONE, false, "(", "(salon"},
      {SDLK_END, KMOD_NONE, false, ")", "(salon)"},
      {SDLK_RIGHT, KMOD_NONE, false, nullptr, "(salon)"},
      {SDLK_LEFT, KMOD_LSHIFT, false, nullptr, "(salon)"},
      {SDLK_LEFT, KMOD_NONE, false, nullptr, "(salon)"},  // gives the selection up at its start
      {SDLK_HOME, KMOD_LSHIFT, false, "[", "[)"},
      {SDLK_UP, KMOD_NONE, false, "<", "<[)"},
      {SDLK_DOWN, KMOD_NONE, false, ">", "<[)>"},
      {SDLK_a, KMOD_LCTRL, false, "room", "room"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(SDL_GetKeyName(step.sym)) + " mod " + std::to_string(step.mod));
    EXPECT_TRUE(input.handle(keyDown(step.sym, step.mod, step.repeat)));
    // Only the left Ctrl bit is checked, which covers every Ctrl step in the table.
    if (step.mod & KMOD_LCTRL) input.handle(keyUp(SDLK_LCTRL));  // let go before typing
    if (step.typed) {
      EXPECT_TRUE(input.handle(textInput(step.typed)));
    }
    // Each step checks the whole text, so a step that moves the caret wrongly shows up in the next
    // typed character's position.
    EXPECT_EQ(field->text(), step.text);
  }
  EXPECT_TRUE(screen->commands.empty()) << "no key reached the screen behind the field";
}

// Under any keyboard layout a Ctrl chord is the letter of its key: a Latin
// layout's own (French: the key labelled Z, where a US keyboard has W; Dvorak
// alike), another script's by the key's US letter. The chord types nothing,
// though a layout whose letters have no control character sends the key's
// letter as text with it; without Ctrl that letter is typed.
TEST_F(KeysTest, ACtrlChordIsTheLatinLetterOfItsKeyUnderAnyLayoutAndTypesNothing) {
  // Each case is a key press as one layout produces it: the layout's keycode, the physical
  // scancode and the text the layout sends, followed by a plain "x".
  struct Case {
    const char* layout;
    SDL_Keycode sym;  // the layout's
    SDL_Scancode place;
    Uint16 mod;
    const char* sent;  // the text the layout sends with the key, if any
    std::optional<KeyCommand> command;
    const char* text;  // the field's, once "x" is typed after
  };
  // Ctrl+A selects all, so the "x" then replaces everything and gives "x". Undo and Redo reach the
  // screen and leave "Salon" for "x" to follow. A Latin layout is read by its keycode, so French
  // Ctrl at the Z place is w and does nothing. A non-Latin keycode falls back to the physical
  // place. Without Ctrl, the sent letter is typed before "x".
  const Case cases[] = {
      {"Arabic", 0x0634, SDL_SCANCODE_A, KMOD_LCTRL, "\u0634", std::nullopt, "x"},
      {"Arabic", 0x0626, SDL_SCANCODE_Z, KMOD_LCTRL, "\u0626", KeyCommand::Undo, "Salonx"},
      {"Arabic", 0x0626, SDL_SCANCODE_Z, KMOD_LCTRL | KMOD_LSHIFT, "\u0625", KeyCommand::Redo, "Salonx"},
      {"Arabic", 0x063A, SDL_SCANCODE_Y, KMOD_RCTRL, "\u063A", KeyCommand::Redo, "Salonx"},
      {"Arabic", 0x0634, SDL_SCANCODE_A, KMOD_NONE, "\u0634", std::nullopt, "Salon\u0634x"},
      {"Hebrew", 0x05E9, SDL_SCANCODE_A, KMOD_RCTRL, "\u05E9", std::nullopt, "x"},
      {"Hebrew", 0x05D6, SDL_SCANCODE_Z, KMOD_LCTRL, "\u05D6", KeyCommand::Undo, "Salonx"},
      {"Hebrew", 0x05D6, SDL_SCANCODE_Z, KMOD_LCTRL | KMOD_RSHIFT, "\u05D6", KeyCommand::Redo, "Salonx"},
      {"Hebrew", 0x05D8, SDL_SCANCODE_Y, KMOD_LCTRL, "\u05D8", KeyCommand::Redo, "Salonx"},
      {"Russian", 0x0444, SDL_SCANCODE_A, KMOD_LCTRL, "\u0444", std::nullopt, "x"},
      {"Russian", 0x044F, SDL_SCANCODE_Z, KMOD_LCTRL, "\u044F", KeyCommand::Undo, "Salonx"},
      {"Russian", 0x043D, SDL_SCANCODE_Y, KMOD_LCTRL, "\u043D", KeyCommand::Redo, "Salonx"},
      {"Russian", 0x0444, SDL_SCANCODE_A, KMOD_NONE, "\u0444", std::nullopt, "Salon\u0444x"},
      {"French", SDLK_a, SDL_SCANCODE_Q, KMOD_LCTRL, nullptr, std::nullopt, "x"},
      {"French", SDLK_z, SDL_SCANCODE_W, KMOD_LCTRL, nullptr, KeyCommand::Undo, "Salonx"},
      {"French", SDLK_q, SDL_SCANCODE_A, KMOD_LCTRL, nullptr, std::nullopt, "Salonx"},
      {"French", SDLK_w, SDL_SCANCODE_Z, KMOD_LCTRL, nullptr, std::nullopt, "Salonx"},
      {"French", 0x00E9, SDL_SCANCODE_2, KMOD_LCTRL, nullptr, std::nullopt, "Salonx"},
      {"Dvorak", SDLK_SEMICOLON, SDL_SCANCODE_Z, KMOD_LCTRL, nullptr, std::nullopt, "Salonx"},
      {"Dvorak", SDLK_z, SDL_SCANCODE_SLASH, KMOD_LCTRL, nullptr, KeyCommand::Undo, "Salonx"},
      {"Dvorak", SDLK_y, SDL_SCANCODE_T, KMOD_LCTRL, nullptr, KeyCommand::Redo, "Salonx"},
  };
  auto screen = showScreen();
  auto field = std::make_shared<TextField>(Rect(0, 0, 300, 30));
  field->traits().autocapitalizationType = AutocapitalizationType::None;
  screen->view()->addSubview(field);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " " + std::to_string(c.sym) + " at " + SDL_GetScancodeName(c.place) +
                 " mod " + std::to_string(c.mod));
    // Each round starts from "Salon" and takes the focus again, since the previous round resigned
    // it.
    field->setText("Salon");
    ASSERT_TRUE(field->becomeFirstResponder());
    screen->commands.clear();
    // The result of handle isn't checked here. The field's text and the screen's commands show the
    // effect instead.
    input.handle(keyDown(c.sym, c.mod, false, c.place));
    // The text a layout sends with a Ctrl chord must not reach the field. In the Undo cases the
    // text stays "Salonx", without the sent letter.
    if (c.sent) input.handle(textInput(c.sent));
    // Let go: the letter, then the modifiers.
    input.handle(keyUp(c.sym, c.mod, c.place));
    // Releases only the modifiers whose bits are set in c.mod. For example, left Ctrl with left
    // Shift releases left Ctrl, then left Shift.
    for (auto [modifier, held] : {std::pair{SDLK_LCTRL, KMOD_LCTRL}, std::pair{SDLK_RCTRL, KMOD_RCTRL},
                                  std::pair{SDLK_LSHIFT, KMOD_LSHIFT}, std::pair{SDLK_RSHIFT, KMOD_RSHIFT}})
      if (c.mod & held) input.handle(keyUp(modifier));
    // The plain x press comes before its text, as SDL delivers a key and then its text, so the
    // chord state is checked as cleared.
    input.handle(keyDown(SDLK_x, KMOD_NONE, false, SDL_SCANCODE_X));
    EXPECT_TRUE(input.handle(textInput("x")));
    EXPECT_EQ(field->text(), c.text);
    if (c.command) {
      EXPECT_EQ(screen->commands, std::vector<KeyCommand>{*c.command});
    } else {
      EXPECT_TRUE(screen->commands.empty());
    }
    field->resignFirstResponder();
  }
}

// The alert takes every key while it is shown. Return and Delete choose nothing unless the alert
// has a field, Escape chooses a way out, and nothing reaches the screen behind.
TEST_F(KeysTest, AnAlertTakesEveryKeyEscapeIsItsCancelStyleActionAndReturnItsFieldsDefault) {
  auto screen = showScreen();
  std::vector<std::string> chosen;
  // title is a string literal captured by value, so the pointer stays valid when the action runs
  // later.
  auto action = [&](const char* title, std::int64_t style) {
    return DAAlertAction::actionWithTitle(title, style, [&chosen, title] { chosen.push_back(title); });
  };

  // The room's question keeps its Cancel in the default look: other keys
  // choose nothing and nothing behind the alert hears them; Escape is Cancel.
  DAAlertController::showAlertViewInViewController(
      nullptr, "RoomDeletion", "ConfirmRoomDeletion",
      {action("Ok", DAAlertActionStyleDestructive), action("Cancel", DAAlertActionStyleDefault)});
  // Here both Return and Delete are used by the alert and choose nothing.
  for (SDL_Keycode sym : {SDLK_RETURN, SDLK_DELETE}) EXPECT_TRUE(input.handle(keyDown(sym)));
  EXPECT_TRUE(input.handle(keyDown(SDLK_z, KMOD_LCTRL)));
  EXPECT_TRUE(chosen.empty());
  EXPECT_TRUE(screen->commands.empty());
  // Confirms the alert is still up, so the Escape below is known to reach it.
  ASSERT_TRUE(Application::shared().topAlert());
  EXPECT_TRUE(input.handle(keyDown(SDLK_ESCAPE)));
  // Escape picks "Cancel" even though its style is Default, and the alert closes.
  EXPECT_EQ(chosen, std::vector<std::string>{"Cancel"});
  EXPECT_FALSE(Application::shared().topAlert());
  chosen.clear();

  // A Yes-or-No question (a favourite's deletion): Escape is its No.
  DAAlertController::showAlertViewInViewController(
      nullptr, "DeleteTemplateTitle", "DeleteTemplateMessage",
      {action("Yes", DAAlertActionStyleDefault), action("No", DAAlertActionStyleDefault)});
  EXPECT_TRUE(input.handle(keyDown(SDLK_RETURN)));  // no text field: not the Yes
  EXPECT_TRUE(chosen.empty());
  EXPECT_TRUE(input.handle(keyDown(SDLK_ESCAPE)));
  EXPECT_EQ(chosen, std::vector<std::string>{"No"});
  EXPECT_FALSE(Application::shared().topAlert());
  chosen.clear();

  // A cancel-style action: Escape is it, wherever it stands.
  DAAlertController::showAlertViewInViewController(
      nullptr, "PlanDeletion", "ExplainDeletionChoice",
      {action("Ok", DAAlertActionStyleDestructive), action("Cancel", DAAlertActionStyleCancel)});
  // A destructive Ok with no field doesn't take Return either.
  EXPECT_TRUE(input.handle(keyDown(SDLK_RETURN)));  // no text field: not the Ok
  EXPECT_TRUE(chosen.empty());
  EXPECT_TRUE(input.handle(keyDown(SDLK_ESCAPE)));
  EXPECT_EQ(chosen, std::vector<std::string>{"Cancel"});
  EXPECT_FALSE(Application::shared().topAlert());

  // A named plan: Return in its field is OK, only once OK can be pressed.
  chosen.clear();
  // The predicate receives the alert's text fields and allows OK only when the first one isn't
  // empty.
  DAAlertController::showAlertViewInViewController(
      nullptr, "NewPlanMessage", std::nullopt, {action("OK", DAAlertActionStyleDefault)}, 1, nullptr,
      [](const DAAlertTextFields& fields) { return !fields.front()->text().empty(); });
  // With the field still empty, Return presses nothing.
  EXPECT_TRUE(input.handle(keyDown(SDLK_RETURN)));
  EXPECT_TRUE(chosen.empty());
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::snprintf(text.text.text, sizeof text.text.text, "%s", "Loft");
  EXPECT_TRUE(input.handle(text));
  // "Loft" becomes "Lof", which isn't empty, so the Return below can press OK.
  EXPECT_TRUE(input.handle(keyDown(SDLK_BACKSPACE)));  // the field's, not a Delete
  EXPECT_TRUE(input.handle(keyDown(SDLK_RETURN)));
  EXPECT_EQ(chosen, std::vector<std::string>{"OK"});
  EXPECT_FALSE(Application::shared().topAlert());
  EXPECT_TRUE(screen->commands.empty());
}

// Three keys times two styles gives six alerts. Each must be closed by its key before the next one
// is shown.
TEST_F(KeysTest, AMessageWithOneButtonTakesReturnAndEscapeAsThatButton) {
  auto screen = showScreen();
  for (SDL_Keycode sym : {SDLK_RETURN, SDLK_KP_ENTER, SDLK_ESCAPE}) {
    for (std::int64_t style : {DAAlertActionStyleDefault, DAAlertActionStyleCancel}) {
      int pressed = 0;
      DAAlertController::showAlertViewInViewController(
          nullptr, std::nullopt, "\"Studio\" is already the name of a plan.",
          {DAAlertAction::actionWithTitle("OK", style, [&pressed] { ++pressed; })});
      ASSERT_TRUE(Application::shared().topAlert());
      // Delete is used by the alert but neither presses the button nor closes the alert.
      EXPECT_TRUE(input.handle(keyDown(SDLK_DELETE)));  // not a way out
      EXPECT_EQ(pressed, 0);
      EXPECT_TRUE(input.handle(keyDown(sym)));
      EXPECT_EQ(pressed, 1) << SDL_GetKeyName(sym) << " style " << style;
      EXPECT_FALSE(Application::shared().topAlert());
      EXPECT_TRUE(screen->commands.empty()) << "the screen behind heard the key too";
    }
  }
}

// pressAsTapped presses a control only where a tap at it would land. It returns false for a
// disabled control, a hidden one, one covered by another view, one inside a hidden parent, and one
// under an alert.
TEST_F(KeysTest, AControlIsPressedOnlyWhereATapWouldReachIt) {
  int presses = 0;
  auto make = [&](Rect frame) {
    auto b = std::make_shared<Button>(frame, ButtonType::System);
    b->addTarget(ControlEventTouchUpInside, [&](Control&) { ++presses; });
    window->addSubview(b);
    return b;
  };
  auto open = make({10, 10, 60, 60});
  EXPECT_TRUE(pressAsTapped(*open));
  EXPECT_EQ(presses, 1);

  open->setEnabled(false);
  EXPECT_FALSE(pressAsTapped(*open));
  open->setEnabled(true);
  open->setHidden(true);
  EXPECT_FALSE(pressAsTapped(*open));
  open->setHidden(false);

  auto covered = make({100, 10, 60, 60});
  // The panel spans x 90 to 290, over the button at 100 to 160, and is added later, so it is in
  // front.
  addView({90, 0, 200, 200});  // a panel over it
  EXPECT_FALSE(pressAsTapped(*covered));

  auto inHiddenParent = std::make_shared<Button>(Rect(0, 0, 40, 40), ButtonType::System);
  // The parent sits at x 400, and the button is placed at 0,0 inside it.
  auto parent = addView({400, 10, 100, 100});
  parent->addSubview(inHiddenParent);
  inHiddenParent->addTarget(ControlEventTouchUpInside, [&](Control&) { ++presses; });
  parent->setHidden(true);
  EXPECT_FALSE(pressAsTapped(*inHiddenParent));
  parent->setHidden(false);
  EXPECT_TRUE(pressAsTapped(*inHiddenParent));

  // Under an alert's overlay nothing on the main window can be reached.
  DAAlertController::showAlertViewInViewController(
      nullptr, "InvalidCreation", "ExplainInvalidCreation",
      {DAAlertAction::actionWithTitle("Ok", DAAlertActionStyleDefault, nullptr)});
  EXPECT_FALSE(pressAsTapped(*open));
  // Two presses in all: the first tap on open, and the one on inHiddenParent once its parent was
  // shown.
  EXPECT_EQ(presses, 2);
}

namespace {

// Each callback appends its word and a space, so calls reads as the callbacks in order.
class LifeLog : public ApplicationLifeCycleDelegate {
 public:
  void applicationDidBecomeActive() override { calls += "active "; }
  void applicationWillResignActive() override { calls += "resign "; }
  void applicationDidEnterBackground() override { calls += "background "; }
  void applicationWillEnterForeground() override { calls += "foreground "; }
  std::string calls;
};

}  // namespace

// Every case starts from a new LifeCycle that is already active. A repeated event, such as a
// second focus loss, adds no call, and hiding with minimising counts as one step into the
// background.
TEST_F(KeysTest, FocusAndMinimisingDriveTheLifeCycleOnceForEachChange) {
  struct Case {
    std::vector<Uint8> events;
    std::string calls;
    ApplicationState state;
  };
  const Case cases[] = {
      // Shown and focused at start: already active from the launch.
      {{SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_RESTORED}, "", ApplicationState::Active},
      {{SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_LOST}, "resign ", ApplicationState::Inactive},
      {{SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_FOCUS_GAINED},
       "resign active ", ApplicationState::Active},
      // Minimised: X sends hidden and minimised together.
      {{SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_MINIMIZED}, "resign background ", ApplicationState::Background},
      {{SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_RESTORED,
        SDL_WINDOWEVENT_FOCUS_GAINED},
       "resign background foreground active ", ApplicationState::Active},
      // Focused straight from the background.
      {{SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_FOCUS_GAINED}, "resign background foreground active ",
       ApplicationState::Active},
      // Restored without the focus: in the foreground, not yet active.
      {{SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED}, "resign background foreground ",
       ApplicationState::Inactive},
  };
  for (const Case& c : cases) {
    auto log = std::make_shared<LifeLog>();
    // A fresh log and life cycle for each case, so no state carries over from the case before.
    LifeCycle life(log);
    SdlInput windowInput;
    // The input holds a plain pointer to life. Declared later, windowInput is destroyed first, so
    // it never outlives the life cycle it points at.
    windowInput.setLifeCycle(&life);
    for (Uint8 event : c.events) {
      // Only the type and the window event are filled in. No window ID or other data is set.
      SDL_Event e{};
      e.type = SDL_WINDOWEVENT;
      e.window.event = event;
      windowInput.handle(e);
    }
    EXPECT_EQ(log->calls, c.calls) << c.calls;
    EXPECT_EQ(life.state(), c.state) << c.calls;
  }
}

// Brought to the front for a file or by another start: active anew from any
// state, in the platform's order, and the window's own focus events that
// follow change nothing more.
TEST_F(KeysTest, ReopenedMakesTheApplicationActiveAnewFromAnyState) {
  struct Case {
    std::vector<Uint8> before;
    std::string calls;
  };
  // From active, reopening resigns and becomes active again. From inactive, it only becomes
  // active. From the background, it comes to the foreground and then becomes active.
  const Case cases[] = {
      {{}, "resign active "},
      {{SDL_WINDOWEVENT_FOCUS_LOST}, "active "},
      {{SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_MINIMIZED}, "foreground active "},
  };
  // Sends one window event of the given kind through the given input.
  auto send = [](SdlInput& input, Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    input.handle(e);
  };
  for (const Case& c : cases) {
    auto log = std::make_shared<LifeLog>();
    LifeCycle life(log);
    SdlInput windowInput;
    windowInput.setLifeCycle(&life);
    for (Uint8 event : c.before) send(windowInput, event);
    // Clears what the earlier events logged, so only reopened and what follows it is compared.
    log->calls.clear();
    life.reopened();
    // The show, restore and focus events that follow the reopening must add no further calls.
    for (Uint8 event : {SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_FOCUS_GAINED})
      send(windowInput, event);
    EXPECT_EQ(log->calls, c.calls) << c.calls;
    EXPECT_EQ(life.state(), ApplicationState::Active);
  }
}
