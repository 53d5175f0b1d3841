/*
 * Runs the whole program against a recording backend with each test's environment pinned: settings
 * under the first temporary drive, TMP there, DPATH cleared. State is reset before and after each
 * test so runs cannot leak into one another, and Run sets KESH_DRIVES before start-up.
 */
#include "support/scenario.h"

#include <cstdlib>

#include "common/screen.h"
#include "manager/core/clock.h"
#include "manager/core/session.h"
#include "manager/core/startup.h"
#include "support/model_screen.h"

namespace kesh::test {

void ResetAllState() {
    // The clock is stopped before its state is reset.
    StopClock();
    ResetClock();
    ResetSession();
    ResetScreen(nullptr);
}

void Scenario::SetUp() {
    ResetAllState();
    // No settings file of the user's may change what the test sees.
    configDir_ = c.path() + "/.config-for-test";
    ::setenv("XDG_CONFIG_HOME", configDir_.c_str(), 1);
    ::setenv("TMP", c.path().c_str(), 1);
    ::unsetenv("DPATH");
}

void Scenario::TearDown() {
    ResetAllState();
    ::unsetenv("KESH_DRIVES");
    ::unsetenv("TMP");
    ::unsetenv("XDG_CONFIG_HOME");
}

int Scenario::Run(const std::string& drives, const std::vector<std::string>& args) {
    ::setenv("KESH_DRIVES", drives.c_str(), 1);
    const int code = PrepareStart(args, messages);
    // A non-negative code means start-up finished without reaching the screen.
    if (code >= 0) return code;
    return RunWithDisplay(backend);
}

const std::vector<std::string>& Scenario::ScreenAt(size_t index) const {
    // A missing snapshot reads as 60 blank rows, so RowAt on it compares against empty text
    // instead of throwing.
    static const std::vector<std::string> empty(60, std::string());
    return index < backend.shown.size() ? backend.shown[index] : empty;
}

uint8_t Scenario::AttrAt(size_t index, int row, int column) const {
    if (index >= backend.cells.size()) return 0;
    // Cells are stored row-major, kScreenColumns per row; an out-of-range cell throws from at().
    return backend.cells[index].at(static_cast<size_t>(row * kScreenColumns + column)).attr;
}

}  // namespace kesh::test
