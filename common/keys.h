// Key codes as the program's windows and dialogs see them:
//  - an ordinary key: its character (ASCII 1..127 as itself; any other
//    Unicode character c as kCharKeyBase + c, so that typed text in any
//    script never collides with the codes below);
//  - a key without a character: 0x100 plus the PC scan code;
//  - in command mode with Ctrl held: 0x200 plus the character or scan code.
#pragma once

#include <cstdint>

namespace kesh {

using KeyCode = int;

constexpr KeyCode kCharKeyBase = 0x1000000;

constexpr KeyCode KeyForChar(char32_t c) {
    return c < 0x80 ? static_cast<KeyCode>(c) : kCharKeyBase + static_cast<KeyCode>(c);
}
// The character a key code stands for, or 0 when it is not a character key
// (scan-code keys and Ctrl combinations).
constexpr char32_t CharOfKey(KeyCode k) {
    if (k > 0 && k < 0x100) return static_cast<char32_t>(k);
    if (k >= kCharKeyBase) return static_cast<char32_t>(k - kCharKeyBase);
    return 0;
}

enum Key : KeyCode {
    kKeyBackspace = 0x08,
    kKeyTab = 0x09,
    kKeyCtrlEnterLine = 0x0A,  // Ctrl-Enter in line mode
    kKeyEnter = 0x0D,
    kKeyEscape = 0x1B,
    kKeySpace = 0x20,
    kKeyCtrlBackspaceLine = 0x7F,  // Ctrl-Backspace in line mode

    kKeyShiftTab = 0x10F,
    kKeyF1 = 0x13B, kKeyF2, kKeyF3, kKeyF4, kKeyF5, kKeyF6, kKeyF7, kKeyF8, kKeyF9, kKeyF10,
    kKeyHome = 0x147, kKeyUp = 0x148, kKeyPgUp = 0x149,
    kKeyLeft = 0x14B, kKeyRight = 0x14D,
    kKeyEnd = 0x14F, kKeyDown = 0x150, kKeyPgDn = 0x151,
    kKeyIns = 0x152, kKeyDel = 0x153,
    kKeyShiftF1 = 0x154,
    kKeyCtrlF1 = 0x15E,  // in line mode; 0x25E in command mode
    kKeyAltF1 = 0x168, kKeyAltF2, kKeyAltF3, kKeyAltF4, kKeyAltF5,
    kKeyAltF6, kKeyAltF7, kKeyAltF8, kKeyAltF9, kKeyAltF10,

    kKeyAltQ = 0x110, kKeyAltW, kKeyAltE, kKeyAltR, kKeyAltT,
    kKeyAltY, kKeyAltU, kKeyAltI, kKeyAltO, kKeyAltP,
    kKeyAltA = 0x11E, kKeyAltS, kKeyAltD, kKeyAltF, kKeyAltG,
    kKeyAltH, kKeyAltJ, kKeyAltK, kKeyAltL,
    kKeyAltZ = 0x12C, kKeyAltX, kKeyAltC, kKeyAltV, kKeyAltB, kKeyAltN, kKeyAltM,

    kKeyCtrlBase = 0x200,
    kKeyCtrlF5 = 0x262,
    kKeyCtrlGrey = 0x2E0,  // Ctrl with any grey cursor key
};

// Ctrl plus a letter in command mode: CtrlKey('A') == 0x201.
constexpr KeyCode CtrlKey(char letter) { return kKeyCtrlBase + (letter & 0x1F); }

}  // namespace kesh
