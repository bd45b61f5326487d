/*
 * Turns the command line into an Options value and builds the text that --help prints.
 * parseOptions reads every argument in one pass and never stops early, so a flag after a bad
 * argument still counts; usage needs only the program name, which it puts in twice.
 */
#include "App/Options.h"

namespace app {

// Flags count wherever they stand. The first argument that is not empty and does not begin with
// '-' becomes the plan. Only the first fault is kept: for "a.tsy b.tsy -x", planFile is "a.tsy",
// error reads "only one plan can be opened: b.tsy", and "-x" leaves no trace.
Options parseOptions(const std::vector<std::string>& arguments) {
  Options options;
  for (const std::string& a : arguments) {
    // An empty argument, a lone "-" or any unknown dash argument falls through to the last branch
    // and is reported as an unknown option.
    if (a == "--help" || a == "-h") options.help = true;
    else if (a == "--version") options.version = true;
    else if (a == "--phone") options.phone = true;
    else if (!a.empty() && a[0] != '-' && options.planFile.empty()) options.planFile = a;
    else if (options.error.empty())
      options.error = a.empty() || a[0] == '-' ? "unknown option: " + a : "only one plan can be opened: " + a;
  }
  // The caller must check error itself: help and version may be set even when error is not empty.
  return options;
}

// The literals written side by side join into one string, which is then joined to the program name
// twice: once in the first line and once in the xvfb-run example at the end.
std::string usage(const std::string& program) {
  return "Usage: " + program + " [OPTION]... [PLAN]\n"
         "Draw floor plans of a home in 2D and 3D.\n"
         "\n"
         "  PLAN         a plan (Kitchen.tsy) or a plan shared by mail (the zip of\n"
         "               one, named Kitchen.tsy), added to the library and opened\n"
         "  --phone      lay the screens out as on a phone (568 x 320 points)\n"
         "               instead of a tablet (1024 x 768 points)\n"
         "  --version    print the version and exit\n"
         "  -h, --help   print this help and exit\n"
         "\n"
         "Mouse: the left button is one finger; a right drag (or Ctrl with the left\n"
         "button) pans with two fingers; a middle click (or Shift-click) taps with\n"
         "two fingers; the wheel zooms, and over a list scrolls it. Only one finger\n"
         "presses a button: the wheel and two fingers never do.\n"
         "\n"
         "Keys:\n"
         "  Ctrl+Z                undo, as the undo button\n"
         "  Ctrl+Shift+Z, Ctrl+Y  redo, as the redo button\n"
         "  Delete, Backspace     the selected object's Delete, as in its bar; while\n"
         "                        a text is typed, erase after / before the caret\n"
         "  Arrows, Home, End     while a text is typed, move the caret (Shift\n"
         "                        selects)\n"
         "  Ctrl+A                while a text is typed, select all of it\n"
         "  Escape                give up a drag; while a text is typed, stop\n"
         "                        typing and give the text back as it was before;\n"
         "                        else close the object's bar and deselect; else\n"
         "                        stop drawing walls; in a question, its Cancel; in\n"
         "                        a message with one button, that button\n"
         "  Return                on the help, its Start button; in a question with\n"
         "                        a text field, its OK; in a message with one\n"
         "                        button, that button\n"
         "\n"
         "Plans are kept in $XDG_DATA_HOME/tessary/Documents (by default\n"
         "~/.local/share/tessary/Documents) and settings in $XDG_CONFIG_HOME/tessary.\n"
         "Without a display, run it under a virtual one:\n"
         "  xvfb-run -s '-screen 0 1024x768x24' " + program + "\n";
}

}  // namespace app
