// The directory-window loop: reads a key, maps it, dispatches it, and
// repeats until q or Alt+Q. Commands hand follow-up work back through one
// pending code instead of calling each other:
//   '!' refresh the cursor line, '$' relog the current drive, '%' jump by
//   the last letter typed, '@' switch panes (split screen only).
// Typing those characters has the same effect.
#pragma once

#include "common/keys.h"

namespace kesh {

// The loop's own state (the panes' records are in core/session.h).
struct LoopState {
    KeyCode pending = 0;
    char32_t jumpChar = 0;
};
LoopState& Loop();
void ResetLoop();

// Runs the loop until the user quits; gives the quitting key (q or Alt+Q).
KeyCode RunDirectoryWindow();

// One pass of the loop for one key code (after the pending code was taken):
// maps and dispatches it. Gives true when the key quits. For tests and the
// loop itself.
bool DispatchDirectoryKey(KeyCode key);

// Redraws the whole directory window of the current drive: frame, panel,
// tree from the cursor's top line, and the refresh that follows.
void RedrawDirectoryWindow();

// Puts the saved position of every pane back to the start, and the file
// window's records with them (start-up).
void ResetPaneStates();

}  // namespace kesh
