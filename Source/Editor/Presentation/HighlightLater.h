#pragma once
// Toggle buttons show their selected state as highlighted. The highlight is
// set on the next turn of the main queue, after the control's own handling
// of the touch (which clears it on release).
namespace ui {
class Control;
}

// Highlighted as the button is selected at that moment.
void highlight_as_selected_later(ui::Control& button);
// Highlighted, whatever its selected state.
void highlight_later(ui::Control& button);
