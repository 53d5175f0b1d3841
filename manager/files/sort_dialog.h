// The Alt-S dialog that changes the sort criteria (sorting.h), and the
// directory window's Alt+S command around it.
#pragma once

namespace kesh {

// The Alt-S dialog on the three bottom rows:
//   "SORT FILE DISPLAY BY: Name  Ext  Date & Time  Size  Unsorted"
//   "Order (ascending)   Path (off)"  and the key help.
// N, E, D, S, U choose the method and close; O toggles the order and P the
// Path option (each counts as a change, even when toggled back); any other
// key closes. The plain command menu of the current window is drawn again.
// Gives true when anything changed: O or P was used, or the dialog was not
// left with Escape and the method differs from the one it started with.
bool SortCriteriaDialog();

// Alt+S in the directory window: the dialog, and after a change every logged
// directory of every drive is sorted again and the small file window of the
// current directory redrawn.
void SortCriteriaCommand();

}  // namespace kesh
