// The file manager's entry point. The windows of the file manager are built
// on the screen layer; until the start-up sequence lands, the program takes
// the terminal, shows a notice, and leaves on q.
#include <cstdio>
#include <memory>
#include <string>

#include "common/screen.h"
#include "platform/terminal.h"

int main() {
    std::string error;
    std::unique_ptr<kesh::TerminalBackend> terminal = kesh::TerminalBackend::Open(error);
    if (!terminal) {
        std::fprintf(stderr, "kesh: %s\n", error.c_str());
        return 1;
    }
    kesh::ResetScreen(terminal.get());
    kesh::InitVideo(25);
    kesh::FillBox(0, 0, 24, 79, 0x1B);
    kesh::PutText(1, 2, "kesh", 0x1E);
    kesh::PutText(3, 2, "The directory window is not built yet.  Press q to quit.", 0x1B);
    for (;;) {
        const kesh::KeyCode key = kesh::ReadCommandKey();
        if (key == 'q' || key == 'Q' || key == kesh::kKeyAltQ) break;
    }
    kesh::RestoreVideo();
    kesh::ResetScreen(nullptr);
    return 0;
}
