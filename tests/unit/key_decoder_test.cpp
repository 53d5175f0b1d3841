// The key decoder against the bytes real terminals send: xterm (legacy and
// modifyOtherKeys), VTE, the Linux console, tmux 3.3, rxvt leftovers and
// kitty's keyboard protocol; timing of a lone Escape; bracketed paste; and
// random bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/key_decoder.h"

namespace kesh {
namespace {

// Short names for the modifier bits, so expected events fit on one line; combinations are written
// with |, as in C | S.
constexpr uint16_t S = kShiftLeft;
constexpr uint16_t C = kShiftCtrl;
constexpr uint16_t A = kShiftAlt;
constexpr uint16_t Caps = kShiftCapsLock;

// Leaves kind and pasted at their defaults. The tables rely on those defaults being a plain key
// press, which Show prints as KEY without " pasted".
InputEvent Key(char32_t ch, uint8_t scan, uint16_t shift = 0) {
    InputEvent ev;
    ev.ch = ch;
    ev.scan = scan;
    ev.shift = shift;
    return ev;
}

// An expected modifier-state event, carrying only the new set of held bits.
InputEvent ShiftChange(uint16_t shift) {
    InputEvent ev;
    ev.kind = InputEvent::Kind::ShiftChange;
    ev.shift = shift;
    return ev;
}

// Turns every field the tests compare into text, so a mismatch prints both events readably. Any
// kind other than Key or ShiftChange prints as RESIZE.
std::string Show(const InputEvent& ev) {
    char buf[96];
    snprintf(buf, sizeof buf, "%s ch=0x%X scan=0x%02X shift=0x%04X%s",
             ev.kind == InputEvent::Kind::Key ? "KEY" : ev.kind == InputEvent::Kind::ShiftChange ? "SHIFT" : "RESIZE",
             static_cast<unsigned>(ev.ch), ev.scan, ev.shift, ev.pasted ? " pasted" : "");
    return buf;
}

// One event per line, so a failed comparison shows which event in the sequence differs.
std::string Show(const std::vector<InputEvent>& events) {
    std::string out;
    for (const InputEvent& ev : events) out += Show(ev) + "\n";
    return out;
}

// Everything the bytes decode to once any waiting Escape has timed out.
std::vector<InputEvent> DecodeAll(const std::string& bytes) {
    // Uses a fresh decoder for each call. The bytes are fed at time 0 and drained at time 10000,
    // so a trailing lone Escape or cut-off sequence resolves by its deadline instead of staying
    // pending.
    KeyDecoder decoder;
    decoder.Feed(bytes, 0);
    std::vector<InputEvent> out;
    InputEvent ev;
    while (decoder.Next(ev, 10000)) out.push_back(ev);
    return out;
}

struct DecodeCase {
    const char* what;
    std::string bytes;
    std::vector<InputEvent> expected;
};

// Each case decodes from scratch, so no state leaks from one case into the next.
void RunCases(const std::vector<DecodeCase>& cases) {
    for (const DecodeCase& c : cases) {
        EXPECT_EQ(Show(DecodeAll(c.bytes)), Show(c.expected)) << c.what;
    }
}

TEST(KeyDecoder, LegacyKeysFromXtermVteAndTmux) {
    // DEL and BS swap here: 0x7f is plain Backspace with character 0x08, while 0x08 is
    // Ctrl-Backspace with character 0x7F. An upper-case letter adds the Shift bit, and a digit
    // shares its scan with its shifted sign. Cursor keys carry character 0xE0 with their scan, but
    // Alt-Up has character 0. The Ctrl-F3 bytes have the CSI ... R shape of the cursor report that
    // RepliesAreNotKeys turns into a reply, yet they must decode as a key.
    RunCases({
        {"Tab", "\t", {Key(0x09, 0x0F)}},
        {"Enter", "\r", {Key(0x0D, 0x1C)}},
        {"Backspace (DEL)", "\x7f", {Key(0x08, 0x0E)}},
        {"Ctrl-Backspace (BS)", "\x08", {Key(0x7F, 0x0E, C)}},
        {"Ctrl-A", "\x01", {Key(0x01, 0x1E, C)}},
        {"Ctrl-Z", "\x1a", {Key(0x1A, 0x2C, C)}},
        {"Ctrl-S and Ctrl-Q arrive", "\x13\x11", {Key(0x13, 0x1F, C), Key(0x11, 0x10, C)}},
        {"Ctrl-Space", std::string(1, '\0'), {Key(' ', 0x39, C)}},
        {"Ctrl-backslash", "\x1c", {Key(0x1C, 0x2B, C)}},
        {"lower-case letter", "a", {Key('a', 0x1E)}},
        {"upper-case letter means Shift", "B", {Key('B', 0x30, S)}},
        {"digit and sign", "1!", {Key('1', 0x02), Key('!', 0x02)}},
        {"Shift-Tab", "\x1b[Z", {Key(0, 0x0F, S)}},
        {"F1..F4 (SS3)", "\x1bOP\x1bOQ\x1bOR\x1bOS", {Key(0, 0x3B), Key(0, 0x3C), Key(0, 0x3D), Key(0, 0x3E)}},
        {"F5..F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
         {Key(0, 0x3F), Key(0, 0x40), Key(0, 0x41), Key(0, 0x42), Key(0, 0x43), Key(0, 0x44)}},
        {"F11, F12", "\x1b[23~\x1b[24~", {Key(0, 0x85), Key(0, 0x86)}},
        {"F1..F4 rxvt style", "\x1b[11~\x1b[14~", {Key(0, 0x3B), Key(0, 0x3E)}},
        {"Shift-F1 (tmux)", "\x1b[1;2P", {Key(0, 0x54, S)}},
        {"Ctrl-F1", "\x1b[1;5P", {Key(0, 0x5E, C)}},
        {"Ctrl-F3 is not a cursor report", "\x1b[1;5R", {Key(0, 0x60, C)}},
        {"Ctrl-F5", "\x1b[15;5~", {Key(0, 0x62, C)}},
        {"Alt-F9", "\x1b[20;3~", {Key(0, 0x70, A)}},
        {"Alt-F10 (tmux)", "\x1b[21;3~", {Key(0, 0x71, A)}},
        {"Shift-F12", "\x1b[24;2~", {Key(0, 0x88, S)}},
        {"arrows CSI", "\x1b[A\x1b[B\x1b[C\x1b[D",
         {Key(0xE0, 0x48), Key(0xE0, 0x50), Key(0xE0, 0x4D), Key(0xE0, 0x4B)}},
        {"arrows SS3 (cursor application mode)", "\x1bOA\x1bOD", {Key(0xE0, 0x48), Key(0xE0, 0x4B)}},
        {"Home/End CSI H F", "\x1b[H\x1b[F", {Key(0xE0, 0x47), Key(0xE0, 0x4F)}},
        {"Home/End tmux 1~ 4~", "\x1b[1~\x1b[4~", {Key(0xE0, 0x47), Key(0xE0, 0x4F)}},
        {"Home/End 7~ 8~", "\x1b[7~\x1b[8~", {Key(0xE0, 0x47), Key(0xE0, 0x4F)}},
        {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
         {Key(0xE0, 0x52), Key(0xE0, 0x53), Key(0xE0, 0x49), Key(0xE0, 0x51)}},
        {"Ctrl-Down keeps 0xE0", "\x1b[1;5B", {Key(0xE0, 0x91, C)}},
        {"Ctrl-Home (tmux)", "\x1b[1;5H", {Key(0xE0, 0x77, C)}},
        {"Ctrl-PgUp", "\x1b[5;5~", {Key(0xE0, 0x84, C)}},
        {"Shift-Del", "\x1b[3;2~", {Key(0xE0, 0x53, S)}},
        {"Alt-Up", "\x1b[1;3A", {Key(0, 0x98, A)}},
        {"Alt-Up rxvt (ESC prefix)", "\x1b\x1b[A", {Key(0, 0x98, A)}},
        {"rxvt Ctrl-Up, Shift-Up", "\x1bOa\x1b[a", {Key(0xE0, 0x8D, C), Key(0xE0, 0x48, S)}},
        {"rxvt Ctrl-Del", "\x1b[3^", {Key(0xE0, 0x93, C)}},
        {"keypad Enter (application)", "\x1bOM", {Key(0x0D, 0x1C)}},
        {"keys in one read", "ab\x1b[Ac", {Key('a', 0x1E), Key('b', 0x30), Key(0xE0, 0x48), Key('c', 0x2E)}},
    });
}

TEST(KeyDecoder, AltWithEscapePrefix) {
    // With the Escape prefix, an Alt key carries character 0 and the scan of the unmodified key,
    // plus Shift for an upper-case letter. A non-ASCII letter keeps its character with scan 0. ESC
    // [ and ESC O with nothing after them become Alt keys once the deadline passes.
    RunCases({
        {"Alt-Q", "\x1bq", {Key(0, 0x10, A)}},
        {"Alt-X", "\x1bx", {Key(0, 0x2D, A)}},
        {"Alt-Shift-X", "\x1bX", {Key(0, 0x2D, A | S)}},
        {"Alt-1 and Alt-=", "\x1b" "1\x1b=", {Key(0, 0x78, A), Key(0, 0x83, A)}},
        {"Alt-0 and Alt--", "\x1b" "0\x1b-", {Key(0, 0x81, A), Key(0, 0x82, A)}},
        {"Alt-Enter", "\x1b\r", {Key(0, 0x1C, A)}},
        {"Alt-Backspace", "\x1b\x7f", {Key(0, 0x0E, A)}},
        {"Alt-Tab", "\x1b\t", {Key(0, 0xA5, A)}},
        {"Ctrl-Alt-A", "\x1b\x01", {Key(0, 0x1E, C | A)}},
        {"Alt-Escape", "\x1b\x1b", {Key(0, 0x01, A)}},
        {"Alt with a non-ASCII letter", "\x1b\xc3\xa9", {Key(0xE9, 0, A)}},
        {"ESC [ alone is Alt-[", "\x1b[", {Key(0, 0x1A, A)}},
        {"ESC O alone is Alt-Shift-O", "\x1bO", {Key(0, 0x18, A | S)}},
    });
}

TEST(KeyDecoder, LinuxConsoleForms) {
    // The console's own forms: F1 to F5 arrive as ESC [ [ plus a letter. Shifted function keys
    // arrive as higher function-key numbers and decode to the Shift-F scans with the Shift bit
    // set.
    RunCases({
        {"F1..F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
         {Key(0, 0x3B), Key(0, 0x3C), Key(0, 0x3D), Key(0, 0x3E), Key(0, 0x3F)}},
        {"F6", "\x1b[17~", {Key(0, 0x40)}},
        {"Shift-F1 arrives as F13", "\x1b[25~", {Key(0, 0x54, S)}},
        {"Shift-F8 arrives as F20", "\x1b[34~", {Key(0, 0x5B, S)}},
    });
}

// Each case gets its own decoder, with the modifiers reported as held before any bytes arrive.
TEST(KeyDecoder, LinuxConsoleHeldModifiers) {
    // On the console the backend asks the keyboard which modifiers are held;
    // they then apply to the keys, and case no longer implies Shift.
    struct HeldCase {
        const char* what;
        uint16_t held;
        std::string bytes;
        InputEvent expected;
    };
    const HeldCase cases[] = {
        {"Ctrl held with Up", C, "\x1b[A", Key(0xE0, 0x8D, C)},
        {"Ctrl held with F5", C, "\x1b[[E", Key(0, 0x62, C)},
        {"Alt held with F9 bytes", A, "\x1b[20~", Key(0, 0x70, A)},
        {"Shift held with Tab", S, "\t", Key(0, 0x0F, S)},
        {"Caps Lock: upper case without Shift", 0, "A", Key('A', 0x1E, 0)},
        {"Shift held with a letter", S, "A", Key('A', 0x1E, S)},
        {"Ctrl held with Ctrl-A byte", C, "\x01", Key(0x01, 0x1E, C)},
        {"Alt held with ESC x", A, "\x1bx", Key(0, 0x2D, A)},
    };
    for (const HeldCase& c : cases) {
        KeyDecoder decoder;
        // Reported held bits are added to each decoded key. With Ctrl held, ESC [ A gives the
        // Ctrl-Up event, and an upper-case 'A' gets Shift only when Shift is in the held set.
        decoder.SetHeldModifiers(c.held, HeldModifiers::Reported);
        decoder.Feed(c.bytes, 0);
        InputEvent ev;
        // Each case must yield exactly one event.
        ASSERT_TRUE(decoder.Next(ev, 10000)) << c.what;
        EXPECT_EQ(Show(ev), Show(c.expected)) << c.what;
        EXPECT_FALSE(decoder.Next(ev, 10000)) << c.what;
    }
}

TEST(KeyDecoder, ModifyOtherKeysBothFormats) {
    // The 27;modifiers;code~ form and the code;modifiers u form decode alike. The modifier
    // parameter is one more than the bits: 2 Shift, 3 Alt, 5 Ctrl, 6 Ctrl and Shift. Ctrl with a
    // letter gives the control character, so Ctrl-I is 0x09 and Ctrl-M is 0x0D, each with its
    // letter's scan. Ctrl-Enter gives 0x0A, and Ctrl-Tab gets a scan of its own with character 0.
    RunCases({
        {"Ctrl-I (27 form)", "\x1b[27;5;105~", {Key(0x09, 0x17, C)}},
        {"Ctrl-I (u form)", "\x1b[105;5u", {Key(0x09, 0x17, C)}},
        {"Ctrl-M is 0x0D with Ctrl", "\x1b[27;5;109~", {Key(0x0D, 0x32, C)}},
        {"Ctrl-Enter (27 form)", "\x1b[27;5;13~", {Key(0x0A, 0x1C, C)}},
        {"Ctrl-Enter (tmux u form)", "\x1b[13;5u", {Key(0x0A, 0x1C, C)}},
        {"Ctrl-Tab", "\x1b[27;5;9~", {Key(0, 0x94, C)}},
        {"Ctrl-Tab (tmux)", "\x1b[9;5u", {Key(0, 0x94, C)}},
        {"Shift-Tab (27 form)", "\x1b[27;2;9~", {Key(0, 0x0F, S)}},
        {"Ctrl-A", "\x1b[27;5;97~", {Key(0x01, 0x1E, C)}},
        {"Alt-A", "\x1b[27;3;97~", {Key(0, 0x1E, A)}},
        {"Ctrl-Shift-A (shifted code)", "\x1b[27;6;65~", {Key(0x01, 0x1E, C | S)}},
        {"Ctrl-Shift-A (tmux)", "\x1b[65;6u", {Key(0x01, 0x1E, C | S)}},
        {"Ctrl-Backspace", "\x1b[27;5;127~", {Key(0x7F, 0x0E, C)}},
        {"Alt-Q (u form)", "\x1b[113;3u", {Key(0, 0x10, A)}},
    });
}

TEST(KeyDecoder, KittyProtocol) {
    // Fields run key[:shifted[:base]];modifiers[:event];text. Event 2 (repeat) counts as a press
    // and event 3 (release) yields nothing. Modifier 133 is 1 + 128 + 4; the 128 bit is masked,
    // leaving Ctrl. 129 is 1 + 128 alone, which turns keypad 0 from Ins into '0'. 65 is 1 + 64,
    // Caps Lock, which upper-cases 'a' and sets the Caps bit. For a Cyrillic key with Alt, the
    // base-layout code after the second colon picks the scan.
    RunCases({
        {"Escape", "\x1b[27u", {Key(0x1B, 0x01)}},
        {"Alt-Escape", "\x1b[27;3u", {Key(0, 0x01, A)}},
        {"Tab, Enter, Backspace (flag 8)", "\x1b[9u\x1b[13u\x1b[127u",
         {Key(0x09, 0x0F), Key(0x0D, 0x1C), Key(0x08, 0x0E)}},
        {"Ctrl-I", "\x1b[105;5u", {Key(0x09, 0x17, C)}},
        {"Ctrl-M", "\x1b[109;5u", {Key(0x0D, 0x32, C)}},
        {"Alt-X", "\x1b[120;3u", {Key(0, 0x2D, A)}},
        {"plain a (flag 8)", "\x1b[97u", {Key('a', 0x1E)}},
        {"plain a with text", "\x1b[97;;97u", {Key('a', 0x1E)}},
        {"Shift-a with shifted key and text", "\x1b[97:65;2;65u", {Key('A', 0x1E, S)}},
        {"Shift-1 with text", "\x1b[49:33;2;33u", {Key('!', 0x02, S)}},
        {"Caps Lock a", "\x1b[97;65;65u", {Key('A', 0x1E, Caps)}},
        {"Ctrl-Shift-A", "\x1b[97;6u", {Key(0x01, 0x1E, C | S)}},
        {"Cyrillic letter typed", "\x1b[1092::97;;1092u", {Key(0x444, 0)}},
        {"Alt with a Cyrillic key uses the base layout", "\x1b[1092::97;3u", {Key(0, 0x1E, A)}},
        {"key repeat is a key press", "\x1b[97;1:2u", {Key('a', 0x1E)}},
        {"key release is dropped", "\x1b[97;1:3u", {}},
        {"F1 (flag 1, no parameter)", "\x1b[P", {Key(0, 0x3B)}},
        {"F3", "\x1b[13~", {Key(0, 0x3D)}},
        {"F1 release dropped", "\x1b[1;1:3P", {}},
        {"Enter release dropped", "\x1b[13;1:3u", {}},
        {"Ctrl-F5 press then release", "\x1b[15;5~\x1b[15;5:3~", {Key(0, 0x62, C)}},
        {"Shift-Tab", "\x1b[9;2u", {Key(0, 0x0F, S)}},
        {"modifier bits with Num Lock masked", "\x1b[97;133u", {Key(0x01, 0x1E, C)}},
        {"keypad 0 without Num Lock is Ins", "\x1b[57399u", {Key(0xE0, 0x52)}},
        {"keypad 0 with Num Lock is 0", "\x1b[57399;129u", {Key('0', 0x0B)}},
        {"keypad Enter", "\x1b[57414u", {Key(0x0D, 0x1C)}},
        {"media keys are ignored", "\x1b[57428u", {}},
    });
}

TEST(KeyDecoder, KittyLoneModifiers) {
    // Lone modifier keys give ShiftChange events only when the held set changes, so auto-repeat
    // adds nothing. A key pressed while Ctrl is held still carries C. For terminals that report
    // the state before the event, the decoder adds the key's own bit on press and removes it on
    // release. So 57442 with no field reads as Ctrl held, and the Alt release with field 7 leaves
    // only Ctrl.
    RunCases({
        {"Alt pressed and released", "\x1b[57443;3u\x1b[57443;1:3u", {ShiftChange(A), ShiftChange(0)}},
        {"Ctrl pressed and released", "\x1b[57442;5u\x1b[57442;1:3u", {ShiftChange(C), ShiftChange(0)}},
        {"right Ctrl", "\x1b[57448;5u\x1b[57448;1:3u", {ShiftChange(C), ShiftChange(0)}},
        {"Shift pressed", "\x1b[57441;2u", {ShiftChange(S)}},
        {"auto-repeat while held is no change", "\x1b[57442;5u\x1b[57442;5:2u\x1b[57442;5:2u", {ShiftChange(C)}},
        {"Ctrl held over a key", "\x1b[57442;5u\x1b[97;5u\x1b[57442;1:3u",
         {ShiftChange(C), Key(0x01, 0x1E, C), ShiftChange(0)}},
        {"Caps Lock key", "\x1b[57358;65u", {ShiftChange(Caps)}},
        // Terminals that give the state before the event in the field: the
        // press lacks the key's own bit and the release still has it.
        {"Alt, field before the event", "\x1b[57443u\x1b[57443;3:3u", {ShiftChange(A), ShiftChange(0)}},
        {"Ctrl, field before the event", "\x1b[57442u\x1b[57442;5:3u", {ShiftChange(C), ShiftChange(0)}},
        {"Alt released while Ctrl stays held", "\x1b[57442u\x1b[57443;5u\x1b[57443;7:3u",
         {ShiftChange(C), ShiftChange(C | A), ShiftChange(C)}},
        {"right Alt, field before the event", "\x1b[57449u\x1b[57449;3:3u", {ShiftChange(A), ShiftChange(0)}},
        {"Shift, field before the event", "\x1b[57441u\x1b[57441;2:3u", {ShiftChange(S), ShiftChange(0)}},
    });
}

TEST(KeyDecoder, UnicodeText) {
    // Two to four bytes of UTF-8 make one key with scan 0. A grave decodes to 0xE0 with scan 0,
    // unlike cursor keys, whose 0xE0 comes with a scan. A stray 0xff, a lead byte left at the end,
    // an overlong form and an encoded C1 control give no events, and the next byte still decodes.
    RunCases({
        {"e acute (2 bytes)", "\xc3\xa9", {Key(0xE9, 0)}},
        {"a grave is not a grey key", "\xc3\xa0", {Key(0xE0, 0)}},
        {"Cyrillic zhe", "\xd0\xb6", {Key(0x436, 0)}},
        {"euro sign (3 bytes)", "\xe2\x82\xac", {Key(0x20AC, 0)}},
        {"emoji (4 bytes)", "\xf0\x9f\x98\x80", {Key(0x1F600, 0)}},
        {"invalid bytes are dropped", "\xff" "a\xc3", {Key('a', 0x1E)}},
        {"overlong encoding dropped", "\xe0\x80\xaf" "b", {Key('b', 0x30)}},
        {"C1 control dropped", "\xc2\x9b" "c", {Key('c', 0x2E)}},
    });
}

TEST(KeyDecoder, RepliesAreNotKeys) {
    // Terminal replies in the same stream go to a separate queue. Next yields only the typed 'x',
    // and NextReply returns the five replies in arrival order, each with one or two numbers, then
    // returns false.
    KeyDecoder decoder;
    decoder.Feed("\x1b[?31u" "x\x1b[?62;22c\x1b[?2026;2$y\x1b[>4;2m\x1b[12;40R", 0);
    InputEvent ev;
    ASSERT_TRUE(decoder.Next(ev, 0));
    EXPECT_EQ(Show(ev), Show(Key('x', 0x2D)));
    EXPECT_FALSE(decoder.Next(ev, 10000));

    struct Expected {
        TerminalReply::Kind kind;
        int value, value2;
    };
    const Expected expected[] = {
        {TerminalReply::Kind::KittyKeyboardFlags, 31, 0},
        {TerminalReply::Kind::PrimaryAttributes, 62, 0},
        {TerminalReply::Kind::ModeReport, 2026, 2},
        {TerminalReply::Kind::KeyModifierOptions, 4, 2},
        {TerminalReply::Kind::CursorPosition, 12, 40},
    };
    for (const Expected& e : expected) {
        TerminalReply reply;
        ASSERT_TRUE(decoder.NextReply(reply));
        EXPECT_EQ(reply.kind, e.kind);
        EXPECT_EQ(reply.value, e.value);
        EXPECT_EQ(reply.value2, e.value2);
    }
    TerminalReply reply;
    EXPECT_FALSE(decoder.NextReply(reply));
}

TEST(KeyDecoder, LoneEscapeWaitsForItsDeadline) {
    // The constructor argument is the Escape timeout, in the same units as the times passed to
    // Feed and Next. An Escape fed at 1000 gets deadline 1100, and Next before then returns
    // nothing. At 1100 it emits Escape, and Deadline() returns -1 once nothing is waiting.
    KeyDecoder decoder(100);
    InputEvent ev;
    decoder.Feed("\x1b", 1000);
    EXPECT_FALSE(decoder.Next(ev, 1000));
    EXPECT_EQ(decoder.Deadline(), 1100);
    EXPECT_FALSE(decoder.Next(ev, 1099));
    ASSERT_TRUE(decoder.Next(ev, 1100));
    EXPECT_EQ(Show(ev), Show(Key(0x1B, 0x01)));
    EXPECT_EQ(decoder.Deadline(), -1);
}

TEST(KeyDecoder, EscapeThenLetterWithinTimeoutIsAlt) {
    // The letter arrives at 30, inside the 100 window that began at 0, so Escape and 'x' join into
    // Alt-X.
    KeyDecoder decoder(100);
    InputEvent ev;
    decoder.Feed("\x1b", 0);
    decoder.Feed("x", 30);
    ASSERT_TRUE(decoder.Next(ev, 30));
    EXPECT_EQ(Show(ev), Show(Key(0, 0x2D, A)));
    EXPECT_FALSE(decoder.Next(ev, 1000));
}

TEST(KeyDecoder, EscapeThenLetterAfterTimeoutAreTwoKeys) {
    // Even when nobody asked in between: the late letter does not join the
    // Escape that was typed long before it.
    KeyDecoder decoder(100);
    InputEvent ev;
    decoder.Feed("\x1b", 0);
    decoder.Feed("x", 500);
    // The letter's feed time of 500 is past the deadline of 100, so the Escape comes out alone
    // first, even though Next was not called before the letter arrived.
    ASSERT_TRUE(decoder.Next(ev, 500));
    EXPECT_EQ(Show(ev), Show(Key(0x1B, 0x01)));
    ASSERT_TRUE(decoder.Next(ev, 500));
    EXPECT_EQ(Show(ev), Show(Key('x', 0x2D)));
}

TEST(KeyDecoder, SequencesSplitAcrossReads) {
    // A CSI cut after "1;" waits for more bytes. Once "5B" completes it, the trailing 0xd0 lead
    // byte stays pending until its continuation is fed at 50.
    KeyDecoder decoder(100);
    InputEvent ev;
    decoder.Feed("\x1b[1;", 0);
    EXPECT_FALSE(decoder.Next(ev, 10));
    decoder.Feed("5", 20);
    decoder.Feed("B\xd0", 40);
    ASSERT_TRUE(decoder.Next(ev, 40));
    EXPECT_EQ(Show(ev), Show(Key(0xE0, 0x91, C)));
    EXPECT_FALSE(decoder.Next(ev, 41));
    decoder.Feed("\xb6", 50);
    ASSERT_TRUE(decoder.Next(ev, 50));
    EXPECT_EQ(Show(ev), Show(Key(0x436, 0)));
}

TEST(KeyDecoder, UnfinishedSequenceIsDroppedAtItsDeadline) {
    // The cut sequence's deadline is 100. At 200 it is discarded without producing keys for its
    // bytes, and Deadline() shows nothing waiting.
    KeyDecoder decoder(100);
    InputEvent ev;
    decoder.Feed("\x1b[1;5", 0);
    EXPECT_FALSE(decoder.Next(ev, 200));
    EXPECT_EQ(decoder.Deadline(), -1);
    decoder.Feed("q", 300);
    ASSERT_TRUE(decoder.Next(ev, 300));
    EXPECT_EQ(Show(ev), Show(Key('q', 0x10)));
}

TEST(KeyDecoder, BracketedPasteIsTextOnly) {
    // Between the start and end paste markers, each character becomes a pasted event with scan 0
    // and no shift. The Escape byte, Tab, CR and LF produce nothing, while "[A" stays as text. The
    // 'x' after the end marker is an ordinary key.
    InputEvent x = Key('x', 0x2D);
    std::vector<InputEvent> expected;
    for (char32_t ch : std::u32string(U"hi[A\u00e9there")) {
        InputEvent ev;
        ev.ch = ch;
        ev.pasted = true;
        expected.push_back(ev);
    }
    expected.push_back(x);
    // Escape sequences, Tab and newlines inside a paste are never keys.
    EXPECT_EQ(Show(DecodeAll("\x1b[200~hi\x1b[A\t\xc3\xa9\r\nthere\x1b[201~x")), Show(expected));

    // The end marker may be split across reads.
    KeyDecoder decoder;
    // The end marker is split after "\x1b[20". The decoder must hold those bytes rather than paste
    // them, so only 'a' and 'b' come out pasted and 'c' is a plain key.
    decoder.Feed("\x1b[200~ab\x1b[20", 0);
    decoder.Feed("1~c", 10);
    std::vector<InputEvent> got;
    InputEvent ev;
    while (decoder.Next(ev, 10)) got.push_back(ev);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(got[0].pasted);
    EXPECT_TRUE(got[1].pasted);
    EXPECT_EQ(Show(got[2]), Show(Key('c', 0x2E)));
}

TEST(KeyDecoder, ClearForgetsTypeAhead) {
    // Clear drops keys already decoded but not yet read, as well as the unfinished sequence.
    // Nothing comes out afterwards, and a later byte decodes normally.
    KeyDecoder decoder;
    decoder.Feed("abc\x1b[1;", 0);
    decoder.Clear();
    InputEvent ev;
    EXPECT_FALSE(decoder.Next(ev, 10000));
    decoder.Feed("d", 20000);
    ASSERT_TRUE(decoder.Next(ev, 20000));
    EXPECT_EQ(ev.ch, U'd');
}

TEST(KeyDecoder, OverlongSequenceIsDroppedWhole) {
    // A sequence with 500 parameter digits is discarded whole, its final '~' included, and
    // decoding resumes with 'z'.
    std::string bytes = "\x1b[";
    bytes += std::string(500, '1');
    bytes += "~z";
    EXPECT_EQ(Show(DecodeAll(bytes)), Show(std::vector<InputEvent>{Key('z', 0x2C)}));
}

TEST(KeyDecoder, WithModifiersMapsPlainKeys) {
    // WithModifiers applies a held set to a plain key. For a letter, Shift and Caps Lock together
    // cancel, and Ctrl gives the control character. Ctrl and Alt together take the Alt form with
    // both bits. Space and non-ASCII characters keep their character under Alt.
    struct Case {
        const char* what;
        InputEvent plain;
        uint16_t shift;
        InputEvent expected;
    };
    const Case cases[] = {
        {"F9 + Alt", PlainKey(NamedKey::F9), A, Key(0, 0x70, A)},
        {"F9 + Ctrl", PlainKey(NamedKey::F9), C, Key(0, 0x66, C)},
        {"F1 + Shift", PlainKey(NamedKey::F1), S, Key(0, 0x54, S)},
        {"F12 + Alt", PlainKey(NamedKey::F12), A, Key(0, 0x8C, A)},
        {"x + Alt", PlainKeyForChar('x'), A, Key(0, 0x2D, A)},
        {"a + Ctrl", PlainKeyForChar('a'), C, Key(0x01, 0x1E, C)},
        {"a + Shift", PlainKeyForChar('a'), S, Key('A', 0x1E, S)},
        {"a + Caps Lock", PlainKeyForChar('a'), Caps, Key('A', 0x1E, Caps)},
        {"a + Shift + Caps Lock", PlainKeyForChar('a'), S | Caps, Key('a', 0x1E, S | Caps)},
        {"1 + Shift", PlainKeyForChar('1'), S, Key('!', 0x02, S)},
        {"Down + Ctrl", PlainKey(NamedKey::Down), C, Key(0xE0, 0x91, C)},
        {"Left + Ctrl", PlainKey(NamedKey::Left), C, Key(0xE0, 0x73, C)},
        {"Down + Alt", PlainKey(NamedKey::Down), A, Key(0, 0xA0, A)},
        {"Del + Ctrl", PlainKey(NamedKey::Del), C, Key(0xE0, 0x93, C)},
        {"Tab + Shift", PlainKey(NamedKey::Tab), S, Key(0, 0x0F, S)},
        {"Enter + Ctrl", PlainKey(NamedKey::Enter), C, Key(0x0A, 0x1C, C)},
        {"m + Ctrl", PlainKeyForChar('m'), C, Key(0x0D, 0x32, C)},
        {"Backspace + Ctrl", PlainKey(NamedKey::Backspace), C, Key(0x7F, 0x0E, C)},
        {"[ + Ctrl", PlainKeyForChar('['), C, Key(0x1B, 0x1A, C)},
        {"Space + Alt stays a space", PlainKeyForChar(' '), A, Key(' ', 0x39, A)},
        {"non-ASCII + Alt keeps the character", PlainKeyForChar(0x436), A, Key(0x436, 0, A)},
        {"Ctrl + Alt: Alt form, both bits", PlainKeyForChar('q'), C | A, Key(0, 0x10, C | A)},
        {"nothing held: unchanged", PlainKey(NamedKey::Up), 0, Key(0xE0, 0x48, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(Show(WithModifiers(c.plain, c.shift)), Show(c.expected)) << c.what;
}

TEST(KeyDecoder, RandomBytesStaySane) {
    // A fixed seed, so a failing round repeats with the same bytes and timing.
    std::mt19937 rng(20240611);
    // Bytes weighted towards the ones that start and shape sequences.
    const std::string alphabet = "\x1b\x1b\x1b[[[O;;:~u0123456789?>$ABCDPQRSZaqx\x7f\t\r\xc3\xa9\xe2\x82\xac\xff";
    // 300 rounds, each with a fresh decoder whose timeout is 50 and with 0 to 399 bytes.
    for (int round = 0; round < 300; ++round) {
        KeyDecoder decoder(50);
        int64_t now = 0;
        const int length = static_cast<int>(rng() % 400);
        std::string chunk;
        for (int i = 0; i < length; ++i) {
            const uint32_t r = rng();
            // When r % 4 is 0, about one byte in four, the byte is the low byte of r >> 8 and can
            // be any value; the rest come from the alphabet.
            chunk += (r % 4 == 0) ? static_cast<char>(r >> 8) : alphabet[(r >> 8) % alphabet.size()];
            // After a random chunk, or after the last byte, the clock moves 0 to 79 ahead, the
            // chunk is fed and every ready event is drained.
            if (rng() % 7 == 0 || i + 1 == length) {
                now += rng() % 80;
                decoder.Feed(chunk, now);
                chunk.clear();
                InputEvent ev;
                int guard = 0;
                while (decoder.Next(ev, now)) {
                    // Stops the round if the decoder keeps yielding events without end.
                    ASSERT_LT(++guard, 5000);
                    if (ev.kind != InputEvent::Kind::Key) continue;
                    EXPECT_LE(ev.ch, 0x10FFFFu);
                    // Checks on every key: the character is a valid code point, it has a scan
                    // whenever the character is 0, and pasted text holds no control character.
                    if (ev.ch == 0) {
                        EXPECT_NE(ev.scan, 0) << "a key without character needs a scan code";
                    }
                    if (ev.pasted) {
                        EXPECT_TRUE(ev.ch >= 0x20 && ev.ch != 0x7F && !(ev.ch >= 0x80 && ev.ch <= 0x9F));
                    }
                }
                // A pending deadline is never more than one timeout past the latest feed.
                if (decoder.Deadline() >= 0) {
                    EXPECT_LE(decoder.Deadline(), now + 50);
                }
            }
        }
        // After a pause whatever was left is settled, and a key typed then
        // comes through as itself.
        InputEvent ev;
        while (decoder.Next(ev, now + 5000)) {
        }
        EXPECT_EQ(decoder.Deadline(), -1);
        decoder.Feed("q", now + 5000);
        ASSERT_TRUE(decoder.Next(ev, now + 5000)) << "round " << round;
        EXPECT_EQ(Show(ev), Show(Key('q', 0x10))) << "round " << round;
    }
}

}  // namespace
}  // namespace kesh
