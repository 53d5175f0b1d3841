// The "Filespec:" prompt: a new filespec for a pane.
#pragma once

namespace kesh {

// Clears the three bottom rows, writes "Filespec:" on the first menu row
// and "Enter filespec" on the key-help row with the history key
// help, and edits a 50-cell field at column 10 (letters folded to upper
// case, the file-filespec history). Enter makes the text the pane's
// filespec (an empty text is "*.*"; the shown text is cut to 13
// characters and a marker when longer than 14) and, on a single screen,
// writes it into the panel's FILE cell; gives true. Any other way out
// changes nothing and gives false.
//
// Applying the filespec to the file lists, the split pane's title
// and the command menu are the caller's part.
bool PromptFilespec(int pane);

}  // namespace kesh
