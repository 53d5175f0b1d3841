/*
 * Keeps one ProgramState, made on first call; ResetProgram restores its defaults.
 */
#include "manager/core/program.h"

namespace kesh {

ProgramState& Program() {
    static ProgramState state;
    return state;
}

void ResetProgram() { Program() = ProgramState{}; }

}  // namespace kesh
