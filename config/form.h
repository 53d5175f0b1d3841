// The configuration program's form: every setting of the record on one
// screen, each changed with its own key, the three program paths typed in a
// prompt box (rows 19 to 22, put back afterwards), and the record saved
// when the user leaves with Enter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/settings.h"

namespace kesh {

// The program's own attributes: light grey and white on black.
inline constexpr uint8_t kFormText = 0x07;
inline constexpr uint8_t kFormBright = 0x0F;

// The path prompt's field width in columns.
inline constexpr int kPathFieldWidth = 50;

// A frame line: `left`, `count` times `fill`, `right` (code-page-437 bytes).
std::string FrameLine(uint8_t left, uint8_t fill, int count, uint8_t right);

enum class FormResult : uint8_t { Saved, Quit };

// Runs the form over `settings` until the user leaves: Escape leaves
// without writing anything; Enter saves the record (SaveSettings, into
// settings.programPath, or into `defaultDirectory` when that is empty) even
// when nothing changed. When the save fails, the form says so and stays, so
// that nothing typed is lost: the user can give another program path and
// save again, or leave with Escape. C opens the colour screen
// (config/color_screen.h). The screen is cleared and drawn in the form's
// colours; the caller puts its own screen back.
FormResult RunConfigForm(ConfigSettings& settings, std::string_view defaultDirectory);

}  // namespace kesh
