// The colour screen of the configuration program: the five colours of the
// settings record stepped with the function keys over a still picture of
// the file manager's main screen drawn in them.
#pragma once

#include "common/settings.h"

namespace kesh {

// Runs the colour screen over the record's colours until Enter or Escape.
// Enter writes the five colours into the record (saving is the form's
// business) and gives true; Escape leaves the record as it was. The screen
// is put back as it was found.
bool RunColorScreen(SettingsRecord& record);

}  // namespace kesh
