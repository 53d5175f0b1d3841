// The search for a text in files: byte for byte, letters compared without
// regard to case over ASCII (other bytes must be equal), block by block with
// the end of each block carried into the next, so that a text straddling two
// blocks is found. The files of one search are independent: SearchFiles
// spreads them over worker threads and hands each result back to the calling
// thread, which applies it through the model's calls. Nothing here draws.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kesh {

enum class SearchResult : uint8_t {
    Found,
    NotFound,  // also: the file could not be opened or read
    Stopped,   // the cancel flag was set before the file was searched through
};

// Finds a text in a stream of blocks. An empty text is found as soon as one
// byte has been fed.
class TextMatcher {
public:
    explicit TextMatcher(std::string_view text);
    // Looks at the next bytes of the stream; true once the text was found.
    bool Feed(const char* data, size_t size);
    [[nodiscard]] bool Found() const { return found_; }

private:
    std::string needle_;  // lower case over ASCII
    std::string window_;  // the last needle - 1 bytes seen, lower case, then the new bytes
    bool found_ = false;
    bool hasLetters_ = false;
};

// The bytes read at a time, and how many of them are scanned between two
// looks at the cancel flag.
constexpr size_t kSearchBlockBytes = 256 * 1024;
constexpr size_t kSearchCancelStride = 64 * 1024;

// Searches one file (program path). Reads block by block; looks at `cancel`
// at least every kSearchCancelStride bytes.
SearchResult FileContainsText(const std::string& path, std::string_view text, const std::atomic<bool>& cancel);

// Searches the files with up to `threads` workers (0: one per core, at most
// the count of files). `deliver` is called on the calling thread for every
// file, in the order of `paths`, with its index and result, as soon as the
// results up to it are known. Once `cancel` is set, files not yet searched
// are delivered as Stopped.
void SearchFiles(const std::vector<std::string>& paths, std::string_view text, const std::atomic<bool>& cancel,
                 const std::function<void(size_t, SearchResult)>& deliver, unsigned threads = 0);

}  // namespace kesh
