// Error reports and yes/no questions on the bottom rows, the device error box
// in the middle of the screen, and the busy/cancel hand-over with the clock.
#pragma once

#include <atomic>

#include "common/keys.h"

namespace kesh {

// The busy sign and the cancel key: long operations switch busy on, the
// clock thread shows the sign and sets cancel when Escape is pressed.
struct BusyFlags {
    std::atomic<bool> busy{false};
    std::atomic<bool> cancel{false};
};
BusyFlags& Busy();

// The drive letter the device error box names for ReportFileError(21); kept
// up to date by the code that changes the current drive.
struct ReportContext {
    char currentDrive = 'C';
};
ReportContext& Reports();

void SetBusy(bool on);
// Shows "Error [NN] message" on the key-help row and waits for one key,
// which it returns; for 21 (drive not ready) it shows the device error box
// instead and returns its answer.
KeyCode ReportFileError(int code);
// The Cancel-or-Retry box: 1 for Retry, 0 for Cancel.
int ReportDeviceError(char driveLetter, int code);
void ShowYesNoKeyHelp();
// "Automatically replace existing files?": Escape, 1 for yes, 0 for no.
KeyCode AskAutoReplace();

// The message of the file error table ("" for codes without one) and of the
// device error table ("Undetermined error" for unknown codes).
const char* FileErrorMessage(int code);
const char* DeviceErrorMessage(int code);

}  // namespace kesh
