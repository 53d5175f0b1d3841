#include "platform/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/private_files.h"
#include "platform/text.h"

namespace kesh {

namespace {

// The VGA text-mode palette, by attribute colour index.
constexpr uint32_t kVgaColours[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// ANSI colour numbers count red as 1 and blue as 4, the PC the other way
// round: bits 0 and 2 change places.
int AnsiIndex(int vga) { return ((vga & 1) << 2) | (vga & 2) | ((vga & 4) >> 2); }

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

void AppendCursorMove(std::string& out, int row, int column) {
    out += "\x1b[";
    AppendNumber(out, row + 1);
    out += ';';
    AppendNumber(out, column + 1);
    out += 'H';
}

std::string CursorShapeBytes(CursorShape shape, ColorMode mode) {
    if (mode == ColorMode::LinuxConsole) return shape == CursorShape::Block ? "\x1b[?6c" : "\x1b[?2c";
    return shape == CursorShape::Block ? "\x1b[2 q" : "\x1b[4 q";
}

int64_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Signals that reach the reading loop (bits of g_pending): the handlers
// only record them and wake the loop, which acts on them on the main thread
// under the output lock.
enum PendingBits : unsigned {
    kPendingResize = 1u << 0,
    kPendingStop = 1u << 1,
    kPendingContinue = 1u << 2,
    kPendingTerminate = 1u << 3,
    kPendingWake = 1u << 4,  // not a signal: WakeKeyReader
};
std::atomic<unsigned> g_pending{0};
// The hang-up or terminate signal that ended the session (0: none).
std::atomic<int> g_terminateSignal{0};
static_assert(std::atomic<unsigned>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handlers use these atomics");

// Writes all bytes, going on after interruptions and partial writes; gives
// up when a stop is pending (a background write can be interrupted over and
// over; the frame is drawn again after the stop anyway). Async-signal-safe.
void WriteFully(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR && (g_pending.load() & kPendingStop) == 0) continue;
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// What the signal handlers need to give the terminal back, prepared before
// the terminal is taken: async-signal-safe code can only write bytes and
// call tcsetattr.
struct TerminalGuard {
    int fd = -1;
    termios original{};
    termios raw{};
    char leave[320] = {};
    size_t leaveSize = 0;
    size_t keysOffSize = 0;  // the leave string starts with this many bytes undoing the keyboard mode
    char enter[256] = {};
    size_t enterSize = 0;
    char bandLeave[64] = {};  // from a band (taken 2) back to the shell's screen
    size_t bandLeaveSize = 0;
    // 1: raw mode and our screen modes are on. 2: another program runs in a
    // band of our screen: raw mode and the keyboard modes are off, the
    // alternate screen and a scroll region are on. 0: the terminal is the
    // shell's.
    std::atomic<int> taken{0};
    std::atomic<int> wanted{0};  // they should be on (not handed to another program)
    int wakeRead = -1;
    int wakeWrite = -1;
    bool atexitInstalled = false;
    bool inUse = false;
};

TerminalGuard g_guard;

// Signals whose default action ends the process without a chance to unwind
// (or that are faults): the handler gives the terminal back and raises the
// signal again with the default action. The real-time signals join them at
// run time.
constexpr int kFatalSignals[] = {SIGQUIT, SIGSEGV, SIGABRT, SIGBUS,    SIGFPE,  SIGILL,   SIGTRAP,
                                 SIGSYS,  SIGXCPU, SIGXFSZ, SIGUSR1,   SIGUSR2, SIGALRM,  SIGVTALRM,
                                 SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};
// Signals the reading loop acts on: a resize, stops, continue, and the ones
// that end the program through its normal shutdown.
constexpr int kDeferredSignals[] = {SIGWINCH, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGHUP, SIGTERM, SIGINT};
struct sigaction g_oldActions[_NSIG];
bool g_installed[_NSIG] = {};

void CopyInto(char* dest, size_t capacity, size_t& size, const std::string& bytes) {
    size = std::min(bytes.size(), capacity);
    memcpy(dest, bytes.data(), size);
}

// The start of the leave string that undoes the keyboard modes.
std::string KeysOffBytes() { return std::string(g_guard.leave, g_guard.keysOffSize); }

// Gives the terminal back to the shell; keysOffDone: the keyboard mode was
// undone already. Async-signal-safe.
void LeaveTerminal(bool keysOffDone = false) {
    const int was = g_guard.taken.exchange(0);
    if (was == 2) {
        WriteFully(g_guard.fd, g_guard.bandLeave, g_guard.bandLeaveSize);
        return;
    }
    if (was == 0) return;
    const size_t skip = keysOffDone ? g_guard.keysOffSize : 0;
    WriteFully(g_guard.fd, g_guard.leave + skip, g_guard.leaveSize - skip);
    tcsetattr(g_guard.fd, TCSADRAIN, &g_guard.original);
}

// Takes the terminal again.
void EnterTerminal() {
    if (g_guard.taken.load()) return;
    tcsetattr(g_guard.fd, TCSADRAIN, &g_guard.raw);
    WriteFully(g_guard.fd, g_guard.enter, g_guard.enterSize);
    g_guard.taken = 1;
}

void Wake() {
    const char byte = 1;
    if (g_guard.wakeWrite >= 0) (void)!write(g_guard.wakeWrite, &byte, 1);
}

// Stops the process with SIGTSTP's default action and returns once it is
// continued, or at once where the kernel discards the stop (a process group
// without a shell to continue it). Async-signal-safe.
void StopNow() {
    struct sigaction defaultAction {}, previous{};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(SIGTSTP, &defaultAction, &previous);
    sigset_t set, oldMask;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &set, &oldMask);
    raise(SIGTSTP);
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    sigaction(SIGTSTP, &previous, nullptr);
}

void OnFatalSignal(int sig) {
    LeaveTerminal();
    RemoveGuardedPaths();  // kesh's private working files
    signal(sig, SIG_DFL);
    raise(sig);  // delivered with the default action once this handler returns
}

void OnDeferredSignal(int sig) {
    const int savedErrno = errno;
    switch (sig) {
        case SIGWINCH: g_pending.fetch_or(kPendingResize); break;
        case SIGCONT: g_pending.fetch_or(kPendingContinue); break;
        case SIGTSTP:
        case SIGTTIN:
        case SIGTTOU:
            // Without the terminal (another program has it) there is nothing
            // to give back and the reading loop may be far away: stop now.
            if (g_guard.taken.load() != 1) {
                LeaveTerminal();  // a band of our screen goes too
                StopNow();
                break;
            }
            g_pending.fetch_or(kPendingStop);
            break;
        default: {  // SIGHUP, SIGTERM, SIGINT
            int none = 0;
            g_terminateSignal.compare_exchange_strong(none, sig);
            g_pending.fetch_or(kPendingTerminate);
            break;
        }
    }
    Wake();
    errno = savedErrno;
}

// A write to a reader that went away fails with EPIPE instead of ending the
// program. A handler rather than SIG_IGN, so that programs started from
// kesh get the default action back.
void OnBrokenPipe(int) {}

void RestoreAtExit() { LeaveTerminal(); }

// Installs a handler, except where the signal was ignored when kesh started
// (nohup, a shell that ignores it for its background jobs): it stays so.
void Install(int sig, void (*handler)(int), int flags) {
    struct sigaction current {};
    if (sigaction(sig, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    if (sigaction(sig, &sa, &g_oldActions[sig]) == 0) g_installed[sig] = true;
}

void InstallHandlers() {
    for (int sig : kFatalSignals) Install(sig, OnFatalSignal, 0);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Install(sig, OnFatalSignal, 0);
    for (int sig : kDeferredSignals) {
        // No SA_RESTART for the background stops: a read or write that
        // caused one must come back to the loop (EINTR), not start again
        // and cause it again.
        const bool backgroundStop = sig == SIGTTIN || sig == SIGTTOU;
        Install(sig, OnDeferredSignal, backgroundStop ? 0 : SA_RESTART);
    }
    Install(SIGPIPE, OnBrokenPipe, SA_RESTART);
}

void RemoveHandlers() {
    for (int sig = 1; sig < _NSIG; ++sig) {
        if (!g_installed[sig]) continue;
        sigaction(sig, &g_oldActions[sig], nullptr);
        g_installed[sig] = false;
    }
}

// The terminal's size in characters; false when it does not say.
bool WindowSize(int fd, int& columns, int& rows) {
    winsize ws{};
    if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
    columns = ws.ws_col;
    rows = ws.ws_row;
    return true;
}

// The Linux console's shift-state bits (Shift 1, AltGr 2, Ctrl 4, Alt 8,
// TIOCL_GETSHIFTSTATE) as keyboard shift bits.
uint16_t ConsoleShiftBits(int state) {
    uint16_t bits = 0;
    if (state & 1) bits |= kShiftLeft;
    if (state & 4) bits |= kShiftCtrl;
    if (state & 8) bits |= kShiftAlt;
    return bits;
}

constexpr int kProbeTimeoutMs = 200;
constexpr int kConsolePollMs = 50;

// Feeds what the terminal sends to the decoder, for kProbeTimeoutMs at most,
// until the answer to a primary device attributes query (which every
// terminal gives) arrives; every reply on the way goes to onReply.
template <class OnReply>
void ReadUntilAttributes(int fd, KeyDecoder& decoder, OnReply onReply) {
    const int64_t end = NowMs() + kProbeTimeoutMs;
    bool answered = false;
    while (!answered) {
        const int64_t now = NowMs();
        if (now >= end) break;
        pollfd pfd{fd, POLLIN, 0};
        const int n = poll(&pfd, 1, static_cast<int>(end - now));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        char buf[256];
        const ssize_t got = read(fd, buf, sizeof buf);
        if (got <= 0) break;
        decoder.Feed(std::string_view(buf, static_cast<size_t>(got)), NowMs());
        TerminalReply reply;
        while (decoder.NextReply(reply)) {
            onReply(reply);
            answered = answered || reply.kind == TerminalReply::Kind::PrimaryAttributes;
        }
    }
}

}  // namespace

ColorMode ChooseColorMode(std::string_view term, std::string_view colorTerm) {
    if (term == "linux" || term.starts_with("linux-")) return ColorMode::LinuxConsole;
    if (colorTerm == "truecolor" || colorTerm == "24bit") return ColorMode::TrueColor;
    return ColorMode::Ansi16;
}

std::string AttributeSgr(uint8_t attr, ColorMode mode) {
    const int fg = attr & 0x0F;
    const int bg = attr >> 4;
    std::string out = "\x1b[";
    switch (mode) {
        case ColorMode::TrueColor: {
            const uint32_t f = kVgaColours[fg];
            const uint32_t b = kVgaColours[bg];
            out += "38;2;";
            AppendNumber(out, static_cast<int>(f >> 16));
            out += ';';
            AppendNumber(out, static_cast<int>((f >> 8) & 0xFF));
            out += ';';
            AppendNumber(out, static_cast<int>(f & 0xFF));
            out += ";48;2;";
            AppendNumber(out, static_cast<int>(b >> 16));
            out += ';';
            AppendNumber(out, static_cast<int>((b >> 8) & 0xFF));
            out += ';';
            AppendNumber(out, static_cast<int>(b & 0xFF));
            break;
        }
        case ColorMode::Ansi16:
            AppendNumber(out, (fg >= 8 ? 90 : 30) + AnsiIndex(fg & 7));
            out += ';';
            AppendNumber(out, (bg >= 8 ? 100 : 40) + AnsiIndex(bg & 7));
            break;
        case ColorMode::LinuxConsole:
            // The console brightens the foreground with bold and, with blinking
            // off as its frame buffer draws it, the background with blink.
            out += '0';
            if (fg >= 8) out += ";1";
            if (bg >= 8) out += ";5";
            out += ';';
            AppendNumber(out, 30 + AnsiIndex(fg & 7));
            out += ';';
            AppendNumber(out, 40 + AnsiIndex(bg & 7));
            break;
    }
    out += 'm';
    return out;
}

char32_t OutputChar(char32_t ch) { return CellChar(ch) == ch ? ch : U'?'; }

std::string EncodeFrame(const ShownScreen& shown, const Frame& frame, ColorMode mode) {
    const int lines = std::clamp(frame.lines, 1, kMaxScreenLines);
    const bool full = shown.cells.empty() || shown.lines != lines ||
                      shown.cells.size() < static_cast<size_t>(lines) * kScreenColumns;
    std::string body;
    if (full) body += "\x1b[0m\x1b[2J";
    int row = -1;     // where the terminal's cursor is after the last cell; -1 unknown
    int column = -1;
    int attr = -1;    // the attribute in force; -1 unknown
    for (int r = 0; r < lines; ++r) {
        for (int c = 0; c < kScreenColumns; ++c) {
            const size_t at = static_cast<size_t>(r) * kScreenColumns + c;
            const Cell& cell = frame.cells[at];
            if (!full && shown.cells[at] == cell) continue;
            if (row != r || column != c) {
                // A short stretch of unchanged cells is cheaper to write again
                // than to jump over.
                const int gap = c - column;
                bool bridged = false;
                if (row == r && gap > 0 && gap <= 4) {
                    bridged = true;
                    for (int k = column; k < c && bridged; ++k) {
                        bridged = frame.cells[static_cast<size_t>(r) * kScreenColumns + k].attr == attr;
                    }
                    if (bridged) {
                        for (int k = column; k < c; ++k) {
                            AppendUtf8(body, OutputChar(frame.cells[static_cast<size_t>(r) * kScreenColumns + k].ch));
                        }
                    }
                }
                if (!bridged) AppendCursorMove(body, r, c);
            }
            if (cell.attr != attr) {
                body += AttributeSgr(cell.attr, mode);
                attr = cell.attr;
            }
            AppendUtf8(body, OutputChar(cell.ch));
            row = r;
            column = c + 1;
            if (column >= kScreenColumns) row = -1;  // the terminal waits to wrap: position unsure
        }
    }

    const int cursorRow = std::clamp(frame.cursorRow, 0, lines - 1);
    const int cursorColumn = std::clamp(frame.cursorColumn, 0, kScreenColumns - 1);
    const bool cursorMoved = full || shown.cursor != frame.cursor || shown.cursorRow != cursorRow ||
                             shown.cursorColumn != cursorColumn;
    if (body.empty() && !cursorMoved) return {};

    const bool sync = mode != ColorMode::LinuxConsole;
    std::string out;
    bool hidden = !full && shown.cursor == CursorShape::Hidden;
    if (!body.empty()) {
        if (sync) out += "\x1b[?2026h";
        if (!hidden) {
            out += "\x1b[?25l";
            hidden = true;
        }
        out += body;
    }
    if (frame.cursor == CursorShape::Hidden) {
        if (!hidden) out += "\x1b[?25l";
    } else {
        AppendCursorMove(out, cursorRow, cursorColumn);
        if (full || shown.cursor != frame.cursor) out += CursorShapeBytes(frame.cursor, mode);
        if (hidden || full) out += "\x1b[?25h";
    }
    if (!body.empty() && sync) out += "\x1b[?2026l";
    return out;
}

ShownScreen ShownAfter(const Frame& frame) {
    ShownScreen s;
    s.lines = std::clamp(frame.lines, 1, kMaxScreenLines);
    s.cells.assign(frame.cells, frame.cells + static_cast<size_t>(s.lines) * kScreenColumns);
    s.cursorRow = std::clamp(frame.cursorRow, 0, s.lines - 1);
    s.cursorColumn = std::clamp(frame.cursorColumn, 0, kScreenColumns - 1);
    s.cursor = frame.cursor;
    return s;
}

std::string SmallWindowMessage(int columns, int rows, int lines) {
    char text[200];
    snprintf(text, sizeof text,
             "kesh needs a window of at least %d x %d characters; this one is %d x %d. Please enlarge it.",
             kScreenColumns, lines, columns, rows);
    return text;
}

// The message broken between words into lines of at most `columns`
// characters (a word longer than that is cut), at most `rows` of them: the
// terminal's own wrapping would split words and scroll a short window.
std::string SmallWindowScreen(int columns, int rows, int lines) {
    const std::string message = SmallWindowMessage(columns, rows, lines);
    const size_t width = static_cast<size_t>(std::max(columns, 1));
    std::string out = "\x1b[?25l\x1b[0m\x1b[2J\x1b[H";
    size_t pos = 0;
    for (int row = 0; row < rows && pos < message.size(); ++row) {
        size_t end = std::min(pos + width, message.size());
        if (end < message.size() && message[end] != ' ') {
            const size_t space = message.rfind(' ', end);
            if (space != std::string::npos && space > pos) end = space;
        }
        if (row > 0) out += "\r\n";
        out.append(message, pos, end - pos);
        pos = end;
        while (pos < message.size() && message[pos] == ' ') ++pos;
    }
    return out;
}

// ---------------------------------------------------------------------------

std::unique_ptr<TerminalBackend> TerminalBackend::Open(std::string& error) {
    if (g_guard.inUse) {
        error = "the terminal is in use already";
        return nullptr;
    }
    std::unique_ptr<TerminalBackend> backend(new TerminalBackend());
    if (!backend->Start(error)) return nullptr;
    return backend;
}

bool TerminalBackend::Start(std::string& error) {
    fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
        error = std::string("cannot open the terminal: ") + strerror(errno);
        return false;
    }
    if (tcgetattr(fd_, &g_guard.original) != 0) {
        error = std::string("not a terminal: ") + strerror(errno);
        close(fd_);
        fd_ = -1;
        return false;
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + strerror(errno);
        close(fd_);
        fd_ = -1;
        return false;
    }
    g_guard.inUse = true;
    g_guard.fd = fd_;
    g_guard.wakeRead = pipeFds[0];
    g_guard.wakeWrite = pipeFds[1];
    g_pending = 0;
    g_terminateSignal = 0;

    // Raw mode: every key arrives as bytes (Ctrl-C, Ctrl-Z, Ctrl-S, Ctrl-Q,
    // Ctrl-V and Ctrl-O included), nothing is echoed or translated.
    termios raw = g_guard.original;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_guard.raw = raw;

    const char* term = getenv("TERM");
    const char* colorTerm = getenv("COLORTERM");
    colors_ = ChooseColorMode(term ? term : "", colorTerm ? colorTerm : "");
    const bool console = colors_ == ColorMode::LinuxConsole;
    if (!WindowSize(fd_, startColumns_, startRows_)) {
        startColumns_ = 80;
        startRows_ = 25;
    }
    columns_ = startColumns_;
    rows_ = startRows_;

    InstallHandlers();
    if (!g_guard.atexitInstalled) {
        atexit(RestoreAtExit);
        g_guard.atexitInstalled = true;
    }
    tcsetattr(fd_, TCSADRAIN, &raw);
    // The leave string is complete before the terminal changes at all, so a
    // signal during the probe still gives everything back.
    std::string screenOn = console ? "" : "\x1b[?1049h";
    screenOn += "\x1b[?2004h\x1b[?25l";
    // The leave string may interrupt a frame (a fatal signal while the clock
    // draws): CAN ends any escape sequence under way, and synchronized
    // output ends before the modes go.
    std::string screenOff = "\x18\x1b[?2026l\x1b[?2004l\x1b[0m";
    screenOff += console ? "\x1b[?0c\x1b[?25h\x1b[2J\x1b[H" : "\x1b[0 q\x1b[?25h\x1b[?1049l";
    CopyInto(g_guard.leave, sizeof g_guard.leave, g_guard.leaveSize, screenOff);
    g_guard.taken = 1;
    g_guard.wanted = 1;
    WriteFully(fd_, screenOn.data(), screenOn.size());

    Probe();
    std::string keysOn;
    std::string keysOff;
    if (protocol_ == KeyboardProtocol::Kitty) {
        // Pushed on the alternate screen's stack, popped before leaving it.
        keysOn = "\x1b[>31u";
        keysOff = "\x1b[<u";
    } else if (!console) {
        // modifyOtherKeys level 2, and Alt as an Escape prefix in xterm
        // (its own setting saved and put back on the way out).
        protocol_ = KeyboardProtocol::ModifyOtherKeys;
        keysOn = "\x1b[>4;2m\x1b[?1036s\x1b[?1036h";
        keysOff = "\x1b[>4m\x1b[?1036r";
    }
    if (console) {
        protocol_ = KeyboardProtocol::LinuxConsole;
        const int state = ReadConsoleShift();
        consoleShift_ = state >= 0;
        lastConsoleShift_ = std::max(state, 0);
        // TERM=linux over a remote login has no console to ask.
        if (!consoleShift_) protocol_ = KeyboardProtocol::Legacy;
        if (consoleShift_) decoder_.SetHeldModifiers(ConsoleShiftBits(lastConsoleShift_), HeldModifiers::Reported);
    }
    CopyInto(g_guard.leave, sizeof g_guard.leave, g_guard.leaveSize, keysOff + screenOff);
    const std::string bandOff = std::string("\x1b[r\x1b[0m") + (console ? "\x1b[2J\x1b[H" : "\x1b[?1049l");
    CopyInto(g_guard.bandLeave, sizeof g_guard.bandLeave, g_guard.bandLeaveSize, bandOff);
    keysOn_ = keysOn;
    g_guard.keysOffSize = keysOff.size();
    CopyInto(g_guard.enter, sizeof g_guard.enter, g_guard.enterSize, screenOn + keysOn);
    WriteFully(fd_, keysOn.data(), keysOn.size());
    return true;
}

// Asks which keyboard protocol the terminal speaks: kitty answers CSI ? u
// with its flags; everyone answers the primary device attributes, which
// ends the wait. Keys typed meanwhile stay queued in the decoder.
void TerminalBackend::Probe() {
    static constexpr std::string_view kQuery = "\x1b[?u\x1b[c";
    WriteFully(fd_, kQuery.data(), kQuery.size());
    ReadUntilAttributes(fd_, decoder_, [this](const TerminalReply& reply) {
        if (reply.kind == TerminalReply::Kind::KittyKeyboardFlags) protocol_ = KeyboardProtocol::Kitty;
    });
}

// A terminal speaking the kitty protocol reports key releases: the release
// of the key that ends the program (or starts another) comes after the key,
// often once the program has stopped reading, and would reach the shell as
// text ("^[[113;1:3u"). So the mode is undone first, a device-attributes
// query marks the point where the terminal has seen that, and whatever it
// sent before its answer is dropped. True when it undid the mode.
bool TerminalBackend::UndoKeyboardModeAndDropItsInput() {
    if (protocol_ != KeyboardProtocol::Kitty || !g_guard.taken.load()) return false;
    std::string popAndAsk = KeysOffBytes();
    popAndAsk += "\x1b[c";
    WriteFully(fd_, popAndAsk.data(), popAndAsk.size());
    KeyDecoder dropped;
    ReadUntilAttributes(fd_, dropped, [](const TerminalReply&) {});
    tcflush(fd_, TCIFLUSH);
    return true;
}

TerminalBackend::~TerminalBackend() {
    if (fd_ < 0) return;
    {
        std::lock_guard<std::mutex> lock(outputLock_);
        g_guard.wanted = 0;
        LeaveTerminal(UndoKeyboardModeAndDropItsInput());
    }
    RemoveHandlers();
    close(g_guard.wakeRead);
    close(g_guard.wakeWrite);
    g_guard.wakeRead = g_guard.wakeWrite = -1;
    close(fd_);
    g_guard.fd = -1;
    g_guard.inUse = false;
}

void ReraiseTerminatingSignal() {
    const int sig = g_terminateSignal.load();
    if (sig == 0) return;
    signal(sig, SIG_DFL);
    raise(sig);
}

int TerminalBackend::ReadConsoleShift() const {
    char request = 6;  // TIOCL_GETSHIFTSTATE
    if (ioctl(fd_, TIOCLINUX, &request) != 0) return -1;
    return static_cast<unsigned char>(request);
}

void TerminalBackend::WriteOut(std::string_view bytes) { WriteFully(fd_, bytes.data(), bytes.size()); }

void TerminalBackend::Present(const Frame& frame) {
    std::lock_guard<std::mutex> lock(outputLock_);
    if (g_guard.taken.load() != 1) return;  // suspended or stopped: the screen belongs to another program
    const int generation = sizeGeneration_.load();
    if (generation != seenSizeGeneration_) {
        seenSizeGeneration_ = generation;
        WindowSize(fd_, columns_, rows_);
        shown_ = ShownScreen();
        smallShown_ = false;
    }
    const int lines = std::clamp(frame.lines, 1, kMaxScreenLines);
    if (columns_ < kScreenColumns || rows_ < lines) {
        if (!smallShown_ || smallColumns_ != columns_ || smallRows_ != rows_) {
            WriteOut(SmallWindowScreen(columns_, rows_, lines));
            smallShown_ = true;
            smallColumns_ = columns_;
            smallRows_ = rows_;
        }
        shown_ = ShownScreen();
        return;
    }
    smallShown_ = false;
    const std::string bytes = EncodeFrame(shown_, frame, colors_);
    if (!bytes.empty()) WriteOut(bytes);
    shown_ = ShownAfter(frame);
}

bool TerminalBackend::IsForeground() const { return tcgetpgrp(fd_) == getpgrp(); }

void TerminalBackend::StopHere() {
    {
        std::lock_guard<std::mutex> lock(outputLock_);
        LeaveTerminal();
        StopNow();
        // A background stop raised by giving the terminal back is this very
        // stop, done.
        g_pending.fetch_and(~unsigned{kPendingStop});
        // Continued, or never stopped (the kernel discards a stop for a
        // process group that no shell can continue): the terminal is taken
        // back at once, unless another process group has it now.
        if (g_guard.wanted.load() && IsForeground()) EnterTerminal();
    }
    ++sizeGeneration_;  // everything is drawn again
    resizePending_ = true;
}

void TerminalBackend::ContinueHere() {
    {
        std::lock_guard<std::mutex> lock(outputLock_);
        if (!g_guard.wanted.load() || !IsForeground()) return;
        if (g_guard.taken.load()) {
            // Stopped by a signal that cannot be caught: the shell may have
            // changed the modes meanwhile.
            tcsetattr(fd_, TCSADRAIN, &g_guard.raw);
        } else {
            EnterTerminal();
        }
    }
    ++sizeGeneration_;
    resizePending_ = true;
}

// Acts on what the signal handlers recorded; true when the program is to
// end (hang-up, terminate, interrupt, or the terminal gone).
bool TerminalBackend::TakeSignals() {
    const unsigned pending = g_pending.exchange(0);
    if (pending & kPendingStop) StopHere();
    if (pending & kPendingContinue) ContinueHere();
    if (pending & kPendingResize) {
        ++sizeGeneration_;
        resizePending_ = true;
    }
    if (pending & kPendingTerminate) terminated_ = true;
    if (pending & kPendingWake) wakePending_ = true;
    return terminated_;
}

bool TerminalBackend::ReadEvent(InputEvent& event, int timeoutMs) {
    const int64_t start = NowMs();
    const int64_t end = timeoutMs < 0 ? -1 : start + timeoutMs;
    for (;;) {
        if (TakeSignals()) {
            // Every read from now on answers at once: the program leaves
            // through its normal shutdown and must not wait for a key.
            event = InputEvent();
            event.kind = InputEvent::Kind::Terminate;
            return true;
        }
        if (resizePending_.exchange(false)) {
            event = InputEvent();
            event.kind = InputEvent::Kind::Resize;
            return true;
        }
        if (wakePending_) {
            wakePending_ = false;
            event = InputEvent();
            event.kind = InputEvent::Kind::Wake;
            return true;
        }
        int64_t now = NowMs();
        if (consoleShift_) {
            const int state = ReadConsoleShift();
            if (state >= 0 && ConsoleShiftBits(state) != ConsoleShiftBits(lastConsoleShift_)) {
                lastConsoleShift_ = state;
                decoder_.SetHeldModifiers(ConsoleShiftBits(state), HeldModifiers::Reported);
                event = InputEvent();
                event.kind = InputEvent::Kind::ShiftChange;
                event.shift = ConsoleShiftBits(state);
                return true;
            }
        }
        if (decoder_.Next(event, now)) return true;
        TerminalReply reply;
        while (decoder_.NextReply(reply)) {
        }

        int64_t wait = end < 0 ? -1 : std::max<int64_t>(0, end - now);
        const int64_t deadline = decoder_.Deadline();
        if (deadline >= 0) {
            const int64_t untilDeadline = std::max<int64_t>(0, deadline - now);
            wait = wait < 0 ? untilDeadline : std::min(wait, untilDeadline);
        }
        if (consoleShift_) wait = wait < 0 ? kConsolePollMs : std::min<int64_t>(wait, kConsolePollMs);

        pollfd fds[2] = {{fd_, POLLIN, 0}, {g_guard.wakeRead, POLLIN, 0}};
        const int n = poll(fds, 2, static_cast<int>(wait));
        if (n < 0 && errno != EINTR) return false;
        if (n > 0 && (fds[1].revents & POLLIN)) {
            char drain[64];
            while (read(g_guard.wakeRead, drain, sizeof drain) > 0) {
            }
        }
        if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buf[4096];
            const ssize_t got = read(fd_, buf, sizeof buf);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
                // The terminal is gone: end as on a hang-up, through the
                // normal shutdown.
                int none = 0;
                g_terminateSignal.compare_exchange_strong(none, SIGHUP);
                g_pending.fetch_or(kPendingTerminate);
                continue;
            }
            if (got > 0) {
                if (consoleShift_) {
                    const int state = ReadConsoleShift();
                    if (state >= 0) {
                        lastConsoleShift_ = state;
                        decoder_.SetHeldModifiers(ConsoleShiftBits(state), HeldModifiers::Reported);
                    }
                }
                decoder_.Feed(std::string_view(buf, static_cast<size_t>(got)), NowMs());
            }
        }
        now = NowMs();
        if (end >= 0 && now >= end && g_pending.load() == 0) {
            // Time is up; one last look at what the bytes already read decode to.
            if (decoder_.Next(event, now)) return true;
            return false;
        }
    }
}

void TerminalBackend::FlushInput() {
    tcflush(fd_, TCIFLUSH);
    decoder_.Clear();
}

void TerminalBackend::RequestLines(int lines) {
    // Terminals that allow it resize their window; the others ignore this
    // and the frame is drawn at the top left of whatever size they have.
    int columns = kScreenColumns;
    if (lines <= 0) {
        if (!resized_) return;  // never asked for another size
        lines = startRows_;
        columns = startColumns_;
        resized_ = false;
    } else {
        resized_ = true;
    }
    std::string bytes = "\x1b[8;";
    AppendNumber(bytes, lines);
    bytes += ';';
    AppendNumber(bytes, columns);
    bytes += 't';
    std::lock_guard<std::mutex> lock(outputLock_);
    if (g_guard.taken.load() == 1) WriteOut(bytes);
}

void TerminalBackend::Beep() {
    std::lock_guard<std::mutex> lock(outputLock_);
    if (g_guard.taken.load() == 1) WriteOut("\a");
}

bool TerminalBackend::ReportsLoneModifiers() const {
    return protocol_ == KeyboardProtocol::Kitty || consoleShift_;
}

void TerminalBackend::Suspend(const ChildArea& area) {
    std::lock_guard<std::mutex> lock(outputLock_);
    g_guard.wanted = 0;
    band_ = area.IsBand() && g_guard.taken.load() == 1 && !smallShown_ && shown_.lines > area.firstRow &&
            shown_.cells.size() >= static_cast<size_t>(shown_.lines) * kScreenColumns;
    if (!band_) {
        LeaveTerminal(UndoKeyboardModeAndDropItsInput());
        return;
    }
    // The keyboard modes and raw mode go; the screen stays, the band is
    // cleared and becomes the scroll region, the cursor waits at its top.
    const int last = std::min(area.lastRow, shown_.lines - 1);
    bandFirst_ = area.firstRow;
    bandLast_ = std::max(last, bandFirst_);
    std::string bytes = UndoKeyboardModeAndDropItsInput() ? std::string() : KeysOffBytes();
    bytes += "\x1b[?2004l\x1b[0m";
    bytes += AttributeSgr(area.attr, colors_);
    bytes += "\x1b[";
    AppendNumber(bytes, bandFirst_ + 1);
    bytes += ';';
    AppendNumber(bytes, bandLast_ + 1);
    bytes += 'r';
    for (int row = bandFirst_; row <= bandLast_; ++row) {
        bytes += "\x1b[";
        AppendNumber(bytes, row + 1);
        bytes += ";1H\x1b[2K";
        for (int column = 0; column < kScreenColumns; ++column)
            shown_.cells[static_cast<size_t>(row) * kScreenColumns + column] = Cell{U' ', area.attr};
    }
    bytes += "\x1b[";
    AppendNumber(bytes, bandFirst_ + 1);
    bytes += ";1H\x1b[0 q\x1b[?25h";
    WriteOut(bytes);
    tcsetattr(fd_, TCSADRAIN, &g_guard.original);
    g_guard.taken = 2;
}

TerminalBackend::ScreenAnswer TerminalBackend::AskAlternateScreen() {
    if (colors_ == ColorMode::LinuxConsole) return ScreenAnswer::On;  // the console has one screen
    // DECRQM for the alternate screen, then the primary device attributes,
    // which every terminal answers: a terminal that does not know DECRQM
    // says nothing before them.
    static constexpr std::string_view kQuery = "\x1b[?1049$p\x1b[c";
    WriteOut(kQuery);
    ScreenAnswer answer = ScreenAnswer::Unknown;
    ReadUntilAttributes(fd_, decoder_, [&answer](const TerminalReply& reply) {
        if (reply.kind == TerminalReply::Kind::ModeReport && reply.value == 1049)
            answer = reply.value2 == 1 ? ScreenAnswer::On : ScreenAnswer::Off;
    });
    return answer;
}

void TerminalBackend::Resume() {
    bool keepBand = false;
    {
        std::lock_guard<std::mutex> lock(outputLock_);
        g_guard.wanted = 1;
        if (band_ && g_guard.taken.load() == 2) {
            tcsetattr(fd_, TCSADRAIN, &g_guard.raw);
            // The band keeps the program's output only when our screen is
            // still the one shown: a program may have left the alternate
            // screen, which it shares with us. A terminal that cannot tell
            // is asked for the alternate screen again, which those
            // terminals do not clear when it is on already.
            const ScreenAnswer answer = AskAlternateScreen();
            keepBand = answer != ScreenAnswer::Off;
            if (keepBand) {
                std::string bytes = answer == ScreenAnswer::Unknown ? "\x1b[?1049h" : "";
                bytes += "\x1b[r\x1b[0m\x1b[?2004h\x1b[?25l";
                bytes += keysOn_;
                WriteOut(bytes);
                g_guard.taken = 1;
                // Every cell outside the band is drawn again.
                constexpr Cell kUnknown{U'\xFFFF', 0xFF};
                for (int row = 0; row < shown_.lines; ++row) {
                    if (row >= bandFirst_ && row <= bandLast_) continue;
                    for (int column = 0; column < kScreenColumns; ++column)
                        shown_.cells[static_cast<size_t>(row) * kScreenColumns + column] = kUnknown;
                }
                shown_.cursor = CursorShape::Hidden;
            } else {
                LeaveTerminal();
            }
        }
        band_ = false;
        if (!keepBand) {
            EnterTerminal();
            shown_ = ShownScreen();
            smallShown_ = false;
        }
    }
    if (keepBand) return;
    ++sizeGeneration_;  // the size may have changed meanwhile
    resizePending_ = true;
}

int TerminalDescriptor() { return g_guard.inUse ? g_guard.fd : -1; }

void WakeKeyReader() {
    g_pending.fetch_or(kPendingWake);
    Wake();
}

}  // namespace kesh
