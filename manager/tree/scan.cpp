#include "manager/tree/scan.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace kesh {

namespace {

// Entries (files and subdirectories) the results not yet taken may hold
// before the workers wait for the scanning thread.
constexpr size_t kBacklogEntries = 64 * 1024;
// Results a worker leaves for the scanning thread before it wakes it, while
// more jobs are queued: one wake-up per result would cost the scan more than
// taking the results does.
constexpr size_t kResultsPerWake = 64;
// A worker keeps the room of its reading buffers from one directory to the
// next, but not after a directory of more entries than this: that room
// would stay taken for the rest of the scan.
constexpr size_t kListingKept = 4096;

// A directory to read, given by its parent's location and its name: the
// subdirectories of one directory share one copy of its location instead of
// a path each. The first directory of a scan has no name, and the location
// is its own.
struct ScanJob {
    uint32_t id = 0;
    std::shared_ptr<const ScanLocation> base;
    std::string name;
    ListFiles files = ListFiles::No;
};

struct Delivered {
    ScanJob job;  // kept for a retry
    ScannedDirectory result;
    size_t weight = 0;
};

// Directories whose names begin with a dot are not part of a scan.
bool Hidden(std::string_view name) { return name.empty() || name.front() == '.'; }

// The location of a job's directory: its base, or the child of its base
// written into `here`, whose room is kept from one job to the next.
const ScanLocation& JobLocation(const ScanJob& job, ScanLocation& here) {
    if (job.name.empty()) return *job.base;
    ChildLocation(*job.base, job.name, here);
    return here;
}

// Reads one directory, at `location`, into a result; the subdirectories get
// no job numbers yet.
void ReadJob(const ScanJob& job, const ScanLocation& location, const ScanFaultProbe& probe, DirectoryListing& listing,
             ScannedDirectory& result) {
    result = ScannedDirectory{};
    result.job = job.id;
    result.filesAsked = job.files;
    int err = probe ? probe(location) : 0;
    if (err == 0) err = ReadDirectoryListing(location, job.files, listing);
    result.error = err;
    if (err != 0) return;

    result.subdirectories.reserve(listing.directories.size());
    for (const ListedDirectory& dir : listing.directories) {
        const std::string_view name = listing.Name(dir.nameOffset, dir.nameLength);
        if (Hidden(name)) continue;
        result.subdirectories.push_back({std::string(name), dir.isMountPoint, kNoScanJob});
    }

    if (job.files == ListFiles::No || listing.files.empty()) return;
    // Exactly the room the list needs: it becomes the directory's own.
    size_t arena = 0;
    for (const ListedFile& file : listing.files)
        arena += FileEntryNameBytes(listing.Name(file.nameOffset, file.nameLength), file.attributes);
    result.files.reserve(listing.files.size());
    result.names.reserve(arena);
    uint32_t index = 0;
    for (const ListedFile& file : listing.files)
        result.files.push_back(MakeFileEntry(listing.Name(file.nameOffset, file.nameLength), file.size,
                                             file.attributes, file.lastWrite, index++, result.names));
}

// The jobs for the subdirectories of a result read at `location`,
// numbered from `nextId` on, in listed order.
void AddChildJobs(const ScanLocation& location, ScannedDirectory& result, const ScanOptions& options,
                  uint32_t& nextId, std::vector<ScanJob>& jobs) {
    if (!options.recursive || result.error != 0) return;
    std::shared_ptr<const ScanLocation> base;
    for (ScannedSubdirectory& sub : result.subdirectories) {
        if (sub.isMountPoint) continue;
        if (!base) base = std::make_shared<const ScanLocation>(location);
        sub.job = nextId++;
        jobs.push_back(ScanJob{sub.job, base, sub.name, options.deeperFiles});
    }
}

ScanJob FirstJob(const ScanLocation& first, const ScanOptions& options) {
    return ScanJob{0, std::make_shared<const ScanLocation>(first), {}, options.firstFiles};
}

// What the scanning thread and the workers share; every field is guarded by
// `lock`.
struct ScanQueue {
    std::mutex lock;
    std::condition_variable jobReady;
    std::condition_variable resultReady;
    std::condition_variable roomFree;
    std::vector<ScanJob> jobs;  // taken from the back: depth first, so few wait
    std::deque<Delivered> results;
    uint32_t nextId = 1;
    size_t outstanding = 0;  // jobs queued or being read, results not taken
    size_t backlog = 0;      // weight of the results not taken
    int idleWorkers = 0;
    bool takerWaiting = false;
    bool stop = false;
};

size_t WeightOf(const ScannedDirectory& result) { return 1 + result.files.size() + result.subdirectories.size(); }

void Work(ScanQueue& queue, const ScanOptions& options, std::shared_ptr<const MountPointTable> mounts) {
    DirectoryListing listing;
    listing.mounts = std::move(mounts);
    ScanLocation here;
    std::vector<ScanJob> children;
    for (;;) {
        Delivered out;
        {
            std::unique_lock<std::mutex> guard(queue.lock);
            ++queue.idleWorkers;
            queue.jobReady.wait(guard, [&] { return queue.stop || !queue.jobs.empty(); });
            --queue.idleWorkers;
            if (queue.stop) return;
            out.job = std::move(queue.jobs.back());
            queue.jobs.pop_back();
        }
        const ScanLocation& location = JobLocation(out.job, here);
        ReadJob(out.job, location, options.faultProbe, listing, out.result);
        if (listing.files.capacity() + listing.directories.capacity() > kListingKept) listing.Release();
        out.weight = WeightOf(out.result);
        bool wakeTaker = false;
        int wakeWorkers = 0;
        {
            std::unique_lock<std::mutex> guard(queue.lock);
            queue.roomFree.wait(guard, [&] { return queue.stop || queue.backlog < kBacklogEntries; });
            if (queue.stop) return;
            // The result goes out before its subdirectories are queued, so
            // it is taken before any of theirs.
            AddChildJobs(location, out.result, options, queue.nextId, children);
            queue.outstanding += children.size();
            for (ScanJob& job : children) queue.jobs.push_back(std::move(job));
            wakeWorkers = std::min<int>(queue.idleWorkers, static_cast<int>(children.size()));
            children.clear();
            queue.backlog += out.weight;
            queue.results.push_back(std::move(out));
            // With jobs left, a worker delivers again soon and wakes the
            // scanning thread then; with none, this may be the last result
            // for a while.
            wakeTaker = queue.takerWaiting && (queue.jobs.empty() || queue.results.size() >= kResultsPerWake ||
                                               queue.backlog >= kBacklogEntries);
        }
        for (int i = 0; i < wakeWorkers; ++i) queue.jobReady.notify_one();
        if (wakeTaker) queue.resultReady.notify_one();
    }
}

void RunOnCallingThread(const ScanLocation& first, const ScanOptions& options, const ScanConsumer& consume,
                        std::shared_ptr<const MountPointTable> mounts) {
    DirectoryListing listing;
    listing.mounts = std::move(mounts);
    std::vector<ScanJob> jobs;  // taken from the back: depth first
    std::vector<ScanJob> children;
    ScanLocation here;
    uint32_t nextId = 1;
    jobs.push_back(FirstJob(first, options));
    while (!jobs.empty()) {
        ScanJob job = std::move(jobs.back());
        jobs.pop_back();
        ScannedDirectory result;
        const ScanLocation& location = JobLocation(job, here);
        ReadJob(job, location, options.faultProbe, listing, result);
        AddChildJobs(location, result, options, nextId, children);
        switch (consume(result)) {
            case ScanStep::Stop: return;
            case ScanStep::Retry: jobs.push_back(std::move(job)); break;
            case ScanStep::Continue: break;
        }
        for (ScanJob& child : children) jobs.push_back(std::move(child));
        children.clear();
    }
}

}  // namespace

void RunScan(const ScanLocation& first, const ScanOptions& options, const ScanConsumer& consume) {
    // A scan of many directories reads the mount table once rather than
    // examining every subdirectory for a mount on it.
    std::shared_ptr<const MountPointTable> mounts = options.recursive ? ReadMountTable(first) : nullptr;
    if (options.threads <= 0) {
        RunOnCallingThread(first, options, consume, std::move(mounts));
        return;
    }

    ScanQueue queue;
    queue.jobs.push_back(FirstJob(first, options));
    queue.outstanding = 1;
    std::vector<std::thread> workers;
    workers.reserve(static_cast<size_t>(options.threads));
    for (int i = 0; i < options.threads; ++i) workers.emplace_back(Work, std::ref(queue), std::cref(options), mounts);

    std::deque<Delivered> taken;
    bool stopped = false;
    while (!stopped) {
        {
            std::unique_lock<std::mutex> guard(queue.lock);
            if (queue.outstanding == 0) break;
            queue.takerWaiting = true;
            queue.resultReady.wait(guard, [&] { return !queue.results.empty(); });
            queue.takerWaiting = false;
            taken.swap(queue.results);
            queue.backlog = 0;
        }
        queue.roomFree.notify_all();
        size_t done = 0;
        std::vector<ScanJob> retries;
        for (Delivered& one : taken) {
            const ScanStep step = consume(one.result);
            if (step == ScanStep::Stop) {
                stopped = true;
                break;
            }
            if (step == ScanStep::Retry) {
                retries.push_back(std::move(one.job));
            } else {
                ++done;
            }
        }
        taken.clear();
        if (stopped) break;
        {
            std::lock_guard<std::mutex> guard(queue.lock);
            queue.outstanding -= done;
            for (ScanJob& job : retries) queue.jobs.push_back(std::move(job));
        }
        for (size_t i = 0; i < retries.size(); ++i) queue.jobReady.notify_one();
    }

    {
        std::lock_guard<std::mutex> guard(queue.lock);
        queue.stop = true;
    }
    queue.jobReady.notify_all();
    queue.roomFree.notify_all();
    for (std::thread& worker : workers) worker.join();
}

}  // namespace kesh
