// Filespecs: which files a pane shows.
//
// A filespec is a list of up to five items separated by commas, each
// an optional leading '-' (the item excludes instead of includes), a name
// pattern, a dot and an extension pattern ("*.C,-*.BAK"). In a pattern a
// leading '*' matches any part; a '*' anywhere else makes the pattern a
// prefix: all its characters but the last are compared with the beginning
// of the file's part (AB* matches every part beginning with AB; A*B compares
// "A*"). A pattern without '*' must equal the part. '?' is an ordinary
// character; comparison never regards case. An item without a dot has empty
// patterns and matches no file. Any text compiles; nothing here can fail.
//
// Matching runs over the entry's 12-character display name (file_list.h):
// its name part is the text up to the first blank, at most 8 characters, its
// extension part the text from the tenth character up to the first blank, at
// most 3. A file is shown when the last item that fits it includes it; an
// excluding item first lets every file through, so "*.C,-*.BAK" shows every
// file but the .BAK files.
//
// Each pane's current filespec lives in FilespecState (Filespecs();
// ResetFilespecs() puts "*.*" back in both panes).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kesh {

// Panes of the split screen: 0 left, 1 right.
constexpr int kPanes = 2;
constexpr int kMaxFilespecItems = 5;

// One compiled item. The default is the match-everything form.
struct FilespecItem {
    std::string namePattern;  // the text before the first dot, as typed
    uint32_t nameLength = 0;  // characters of namePattern to compare
    bool nameWild = true;     // the name part is a prefix pattern
    std::string extPattern;   // the text after the first dot
    uint32_t extLength = 0;
    bool extWild = true;
    bool exclude = false;     // written with a leading '-'
    bool noDot = false;       // written without a dot: fits no file
};

// A pane's filespec.
struct PaneFilespec {
    std::string text = "*.*";  // as shown: at most 14 characters
    std::array<FilespecItem, kMaxFilespecItems> items{};
    int count = 1;        // items taken from the typed text (0..5)
    bool active = false;  // false when every file gets through unmatched
};

struct FilespecState {
    std::array<PaneFilespec, kPanes> panes{};
};
FilespecState& Filespecs();
void ResetFilespecs();

// Compiles one item: the text up to its first comma (the rest is ignored).
FilespecItem CompileFilespecItem(std::string_view text);

// True when both patterns begin with '*': an item that, as the last one of a
// filespec, lets every file through without matching.
bool LetsEverythingThrough(const FilespecItem& item);

// Compiles a whole typed filespec (an empty text stands for "*.*").
// A comma at the very end adds an empty item, which matches nothing.
PaneFilespec CompileFilespec(std::string_view typed);

// The text shown for a typed filespec: as typed, or when longer than
// 14 characters its first 13 and the right-pointing marker.
std::string FilespecDisplayText(std::string_view typed);

// Makes a typed filespec the pane's current one. Applying it to the
// file lists is the caller's part (ApplyFilespecs and its forms).
void SetFilespec(int pane, std::string_view typed);

// Whether the filespec lets a file with this display name through
// (matching is done even when the filespec is not active).
bool MatchFilespec(const PaneFilespec& filespec, std::string_view displayName);
// The same with the pane's current filespec.
bool MatchFilespec(int pane, std::string_view displayName);

}  // namespace kesh
