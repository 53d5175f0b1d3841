/*
 * Runs the configuration program. It opens the terminal, runs the form on the loaded settings at
 * 25 lines with a hidden cursor, and gives screen and terminal back before returning 0. When no
 * terminal opens, it prints the open error to stderr and returns 1.
 */
#include "config/program.h"

#include <cstdio>
#include <memory>
#include <string>

#include "common/screen.h"
#include "platform/terminal.h"
#include "platform/text.h"

namespace kesh {

FormResult RunConfigWithDisplay(DisplayBackend& display, const SettingsSearch& search) {
    ConfigSettings settings = LoadConfigSettings(search);
    ResetScreen(&display);
    InitVideo(25);
    SetCursorShape(0);
    const FormResult result = RunConfigForm(settings, search.configDirectory);
    RestoreVideo();
    return result;
}

int RunConfigProgram(int, char**) {
    std::string error;
    std::unique_ptr<TerminalBackend> terminal = TerminalBackend::Open(error);
    if (!terminal) {
        std::fputs(PrintableText("kesh_cfg: " + error).c_str(), stderr);
        std::fputc('\n', stderr);
        return 1;
    }
    RunConfigWithDisplay(*terminal, CurrentSettingsSearch());
    // Detaches the screen layer from the terminal before the terminal object is destroyed on the
    // next line.
    ResetScreen(nullptr);
    terminal.reset();
    ReraiseTerminatingSignal();
    return 0;
}

}  // namespace kesh
