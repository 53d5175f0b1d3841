// The fuzz targets of the inputs that come from outside the program (the
// terminal's bytes, the mount table, KESH_DRIVES, extended-attribute text,
// the settings file). Each target file defines the libFuzzer entry point,
// so the same file builds with clang's libFuzzer for long runs, and the
// seeds it starts from; fuzz_driver.cpp is the seeded random driver the test
// command runs for a bounded time under the sanitizers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Inputs worth starting from: well-formed examples of what the target
// parses. The driver mutates them and also feeds plain random bytes.
std::vector<std::string> KeshFuzzSeeds();

// Stops the run with a message when an invariant of the target fails
// (the sanitizers catch the rest).
#define FUZZ_CHECK(condition)                                                                \
    do {                                                                                     \
        if (!(condition)) KeshFuzzFailure(#condition, __FILE__, __LINE__);                   \
    } while (0)
[[noreturn]] void KeshFuzzFailure(const char* condition, const char* file, int line);
