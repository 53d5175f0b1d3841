/*
 * Finds a text in files without regard to ASCII case and searches many files at once. TextMatcher
 * folds the needle once and keeps a tail of each block so that matches across blocks are seen.
 * FileContainsText feeds it a file in slices and looks at the cancel flag before each slice.
 * SearchFiles shares an index counter among worker threads while the calling thread hands the
 * results out in path order.
 */
#include "manager/operations/text_search.h"

#include <string.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/fs.h"

namespace kesh {

namespace {

// ASCII letters to lower case; every other byte as it is.
inline char FoldAscii(char ch) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // The subtraction wraps for bytes below 'A', so only 'A'..'Z' fall under 26 and gain 32: 'Z'
    // (90) becomes 'z', while '@' (64) gives 255 and stays as it is.
    return static_cast<char>(c + (static_cast<unsigned char>(c - 'A') < 26u ? 32 : 0));
}

}  // namespace

TextMatcher::TextMatcher(std::string_view text) {
    needle_.reserve(text.size());
    for (char ch : text) {
        const char folded = FoldAscii(ch);
        // Folding the stream matters only when the needle has letters; with none, unfolded bytes
        // compare the same, so Feed copies them as they are.
        hasLetters_ = hasLetters_ || folded != ch || (folded >= 'a' && folded <= 'z');
        needle_ += folded;
    }
}

bool TextMatcher::Feed(const char* data, size_t size) {
    if (found_ || size == 0) return found_;
    if (needle_.empty()) return found_ = true;
    const size_t carried = window_.size();
    window_.resize(carried + size);
    char* out = window_.data() + carried;
    if (hasLetters_) {
        for (size_t i = 0; i < size; ++i) out[i] = FoldAscii(data[i]);
    } else {
        memcpy(out, data, size);
    }
    found_ = memmem(window_.data(), window_.size(), needle_.data(), needle_.size()) != nullptr;
    // The last needle - 1 bytes may begin a match that ends in the next block.
    const size_t keep = std::min(needle_.size() - 1, window_.size());
    memmove(window_.data(), window_.data() + window_.size() - keep, keep);
    window_.resize(keep);
    return found_;
}

SearchResult FileContainsText(const std::string& path, std::string_view text, const std::atomic<bool>& cancel) {
    if (cancel.load()) return SearchResult::Stopped;
    FileReader file;
    if (file.Open(path) != 0) return SearchResult::NotFound;
    TextMatcher matcher(text);
    const std::unique_ptr<char[]> block(new char[kSearchBlockBytes]);
    for (;;) {
        const int64_t got = file.Read(block.get(), kSearchBlockBytes);
        // An empty file is NotFound even for an empty text, since no byte is ever fed.
        if (got <= 0) return SearchResult::NotFound;  // the end, or a read error
        for (size_t at = 0; at < static_cast<size_t>(got); at += kSearchCancelStride) {
            if (cancel.load()) return SearchResult::Stopped;
            const size_t size = std::min(kSearchCancelStride, static_cast<size_t>(got) - at);
            if (matcher.Feed(block.get() + at, size)) return SearchResult::Found;
        }
    }
}

void SearchFiles(const std::vector<std::string>& paths, std::string_view text, const std::atomic<bool>& cancel,
                 const std::function<void(size_t, SearchResult)>& deliver, unsigned threads) {
    const size_t count = paths.size();
    if (count == 0) return;
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<size_t>(threads, count));

    // 0xFF lies outside the SearchResult values and marks a result not yet written.
    constexpr uint8_t kPending = 0xFF;
    std::vector<uint8_t> results(count, kPending);  // guarded by `lock`
    std::mutex lock;
    std::condition_variable ready;
    std::atomic<size_t> next{0};
    const std::string needle(text);

    std::vector<std::thread> workers;
    workers.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (;;) {
                const size_t index = next.fetch_add(1);
                if (index >= count) return;
                const SearchResult result = FileContainsText(paths[index], needle, cancel);
                {
                    std::lock_guard<std::mutex> guard(lock);
                    results[index] = static_cast<uint8_t>(result);
                }
                // Only the calling thread waits on ready, so one notify is enough.
                ready.notify_one();
            }
        });
    }
    for (size_t index = 0; index < count; ++index) {
        SearchResult result;
        {
            std::unique_lock<std::mutex> guard(lock);
            // Results are delivered strictly in index order; deliver runs outside the lock, so
            // workers can store further results meanwhile.
            ready.wait(guard, [&] { return results[index] != kPending; });
            result = static_cast<SearchResult>(results[index]);
        }
        deliver(index, result);
    }
    // Joining at the end keeps the locals the workers refer to alive until every worker has
    // returned.
    for (std::thread& worker : workers) worker.join();
}

}  // namespace kesh
