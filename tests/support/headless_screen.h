// A headless screen for a test: resets the screen layer onto a fresh
// HeadlessBackend and hands both to the test.
#pragma once

#include <gtest/gtest.h>

#include "common/screen.h"
#include "platform/headless.h"

namespace kesh::test {

class HeadlessScreenTest : public ::testing::Test {
protected:
    void SetUp() override { ResetScreen(&backend); }
    void TearDown() override { ResetScreen(nullptr); }
    // The row as the display shows it now (after a flush).
    std::string Row(int row) {
        FlushScreen();
        return backend.RowText(row);
    }
    HeadlessBackend backend;
};

}  // namespace kesh::test
