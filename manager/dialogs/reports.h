// Error reports and yes/no questions on the bottom rows, the device error box
// in the middle of the screen, and the busy/cancel hand-over with the clock.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "common/keys.h"

namespace kesh {

// The busy sign and the cancel key: long operations switch busy on, the
// clock thread shows the sign and sets cancel when Escape is pressed.
struct BusyFlags {
    std::atomic<bool> busy{false};
    std::atomic<bool> cancel{false};
};
BusyFlags& Busy();

void SetBusy(bool on);
// Shows "Error [NN] message" on the key-help row and waits for one key,
// which it returns; for 21 (drive not ready) it shows the device error box
// for the drive the failed call was on instead and returns its answer.
KeyCode ReportFileError(int code, char driveLetter);
// The Cancel-or-Retry box: 1 for Retry, 0 for Cancel.
int ReportDeviceError(char driveLetter, int code);
// A command-level refusal ("Error: ...") on the first menu row, in the
// highlight colour over the cleared bottom rows, with the warning sound,
// until a key is pressed; the bottom rows are then as they were.
void ReportCommandError(std::string_view text);
void ShowYesNoKeyHelp();
// A command's refusal: the text (beginning "Error:") on the key-help row,
// the Enter symbol at column 73 in the current highlight and "ok" at 77;
// beeps and waits for one key, which it returns.
KeyCode ReportRefusal(std::string_view text);
// The Enter symbol of the key-help rows (0x11 0xC4 0xD9 as screen text).
const std::string& EnterSymbol();
// "Automatically replace existing files?": Escape, 1 for yes, 0 for no.
KeyCode AskAutoReplace();

// The About box (F1 in the directory and file windows): a framed box in the
// middle of the screen until a key is pressed.
void ShowAboutBox();
// A framed box in the middle of the screen with a title and lines of text
// (each cut to the box, at most as many as fit; a last line tells how many
// more there were), until a key is pressed; the screen is restored.
void ShowMessageBox(std::string_view title, const std::vector<std::string>& lines);

// The message of the file error table ("" for codes without one) and of the
// device error table ("Undetermined error" for unknown codes).
const char* FileErrorMessage(int code);
const char* DeviceErrorMessage(int code);

}  // namespace kesh
