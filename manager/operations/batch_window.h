// The window part of a tagged-file command's walk (operations/batch.h) over
// the active pane's file-window view.
//
// While the walk runs the busy sign turns. Before each file the walk stops
// when Escape was pressed: the clock's cancel request, or an Escape waiting
// at the keyboard (looked at every 50 ms at most, so a walk over thousands
// of files costs no system call per file). The cursor is moved onto the
// file being worked on, at most every 100 ms, into the screen buffer only:
// the terminal receives the frames the clock presents, so the bytes a walk
// sends do not grow with the number of files. A failure puts the cursor on
// the file and is shown with ReportFileError: Escape there ends the walk,
// any other key goes on (a device fault's Retry tries the file again,
// Cancel ends the walk).
//
// The caller then redraws: AfterTaggedFilesChanged (files/file_window.h),
// which builds a view the walk left stale again.
#pragma once

#include <functional>

#include "manager/operations/batch.h"

namespace kesh {

using BatchAction = std::function<BatchFileResult(FileEntry& entry, uint64_t position)>;

BatchSummary RunTaggedWalk(const BatchAction& act);

}  // namespace kesh
