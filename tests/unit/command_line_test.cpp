/*
 * Checks how ParseCommandLine reads an argument list into a CommandLine. It covers which arguments
 * ask for help or name a bad drive, and how drive letters, the line-count options and the XT
 * option fill the fields. It also checks that editor and viewer commands are taken whole and that
 * a very long argument list still parses.
 */
#include <gtest/gtest.h>

#include "manager/core/command_line.h"

namespace kesh {
namespace {

TEST(CommandLine, HelpBadDrivesAndOptions) {
    // One argument list and its expected result; lines is 0 where no line option took effect.
    struct Case {
        std::vector<std::string> args;
        CommandLineResult result;
        std::string drives;
        int lines;
        bool xt;
    } cases[] = {
        {{"/?"}, CommandLineResult::ShowHelp, "", 0, false},
        {{"?"}, CommandLineResult::ShowHelp, "", 0, false},
        {{"/h"}, CommandLineResult::ShowHelp, "", 0, false},
        {{"C", "/?"}, CommandLineResult::Run, "C", 0, false},  // only the first argument asks for help
        {{"1"}, CommandLineResult::BadDrive, "", 0, false},
        {{"c"}, CommandLineResult::Run, "C", 0, false},
        {{"CDRIVE"}, CommandLineResult::Run, "C", 0, false},
        {{"/4", "/4"}, CommandLineResult::Run, "", 43, false},
        {{"/6", "/2"}, CommandLineResult::Run, "", 25, false},
        {{"/xt"}, CommandLineResult::Run, "", 0, false},  // options are upper case only
        {{"/XTRA"}, CommandLineResult::Run, "", 0, true},
        {{"/X"}, CommandLineResult::Run, "", 0, false},
        {{"D", "C"}, CommandLineResult::Run, "DC", 0, false},
        {{".hidden", "/Q", "e"}, CommandLineResult::Run, "E", 0, false},
        {{""}, CommandLineResult::Run, "", 0, false},
    };
    for (const Case& c : cases) {
        // A fresh CommandLine for each case, so no field carries over from the previous case;
        // failures are labelled by the first argument.
        CommandLine cl;
        EXPECT_EQ(ParseCommandLine(c.args, cl), c.result) << c.args[0];
        if (c.result != CommandLineResult::Run) continue;
        EXPECT_EQ(cl.drives, c.drives) << c.args[0];
        EXPECT_EQ(cl.lines, c.lines) << c.args[0];
        EXPECT_EQ(cl.xtKeys, c.xt) << c.args[0];
    }
}

TEST(CommandLine, EditorViewerAndLongArguments) {
    CommandLine cl;
    // Text after /E and /V is kept whole, spaces included, and /5 gives 50 lines.
    ASSERT_EQ(ParseCommandLine({"/Evim -u NONE", "/Vless", "/5"}, cl), CommandLineResult::Run);
    EXPECT_EQ(cl.editor, "vim -u NONE");
    EXPECT_EQ(cl.viewer, "less");
    EXPECT_EQ(cl.lines, 50);
    // A hundred drive arguments and a 100000-character one: the drives stop at 26 letters, so the
    // E never gets in.
    std::vector<std::string> many(100, "c");
    many.push_back(std::string(100000, 'E'));
    ASSERT_EQ(ParseCommandLine(many, cl), CommandLineResult::Run);
    EXPECT_EQ(cl.drives, std::string(26, 'C'));
}

}  // namespace
}  // namespace kesh
