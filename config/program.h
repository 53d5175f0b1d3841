// Start and end of the configuration program: the settings loaded, the
// screen taken at 25 lines, the form, the screen given back.
#pragma once

#include "common/settings.h"
#include "config/form.h"
#include "platform/backend.h"

namespace kesh {

// From the screen on: loads the settings found by `search`, runs the form
// on `display` at 25 lines with the cursor hidden, and gives the screen back.
FormResult RunConfigWithDisplay(DisplayBackend& display, const SettingsSearch& search);

// The whole program: what main() calls. Arguments are ignored.
int RunConfigProgram(int argc, char** argv);

}  // namespace kesh
