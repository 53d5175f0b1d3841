// The parallel directory scan under the drive log (logging.h).
//
// A scan is a work queue of directories. Worker threads take a directory,
// read it (platform/dirscan.h), turn what they read into plain records (the
// names of its subdirectories and, when asked, its finished file list:
// FileEntry records and their name arena, made with MakeFileEntry) and, for
// a recursive scan, queue its subdirectories as new jobs themselves, so the
// readers never wait for the thread that builds the tree.
//
// The tree model is not thread-safe, so the workers never touch it: the
// thread that runs the scan receives every result and builds nodes from it.
// Results arrive in an order in which every directory comes after the
// directory that listed it, so the node a result belongs to always exists
// by then; each directory's subdirectories are given in the order the file
// system listed them, so the tree comes out the same whatever order the
// reads end in.
//
// With no worker threads the calling thread reads each directory itself, in
// the same way.
//
// What a scan leaves out: subdirectories whose names begin with '.' are not
// reported at all; a recursive scan does not enter a mount point (it is
// reported, not read) and never follows a symbolic link (links are files).
//
// Memory stays bounded: each worker keeps one reading buffer, released when
// the scan ends or after a large directory, and a worker waits while the
// results not yet taken hold more than a fixed number of entries. Results
// reach the scanning thread in batches: while jobs are queued, it is woken
// once per batch, not once per directory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "manager/files/file_list.h"
#include "platform/dirscan.h"

namespace kesh {

// The job number of a subdirectory that is not read.
constexpr uint32_t kNoScanJob = UINT32_MAX;

struct ScannedSubdirectory {
    std::string name;  // program form
    bool isMountPoint = false;
    uint32_t job = kNoScanJob;  // the number of its read, when it is read
};

// What reading one directory gave.
struct ScannedDirectory {
    uint32_t job = 0;  // the directory's number in the scan: 0 for the first
    int error = 0;     // 0, or the read's error number
    ListFiles filesAsked = ListFiles::No;  // whether its files were read
    std::vector<ScannedSubdirectory> subdirectories;  // in listed order
    // When its files were asked for: the list, in listed order, its owner
    // not yet set.
    EntryArray files;
    std::vector<char> names;
};

// What the scanning thread does with a result: take it, have the same
// directory read again (after a failed read), or stop the scan (results and
// jobs still out are dropped).
enum class ScanStep : uint8_t { Continue, Retry, Stop };
using ScanConsumer = std::function<ScanStep(ScannedDirectory& result)>;

// Called on the reading threads before a directory is read; a result other
// than 0 is taken as the read's error (tests simulate device faults so).
using ScanFaultProbe = std::function<int(const ScanLocation& location)>;

struct ScanOptions {
    int threads = 2;         // worker threads; 0 reads on the calling thread
    bool recursive = false;  // read every level below the first directory
    ListFiles firstFiles = ListFiles::No;     // the first directory's files
    ListFiles deeperFiles = ListFiles::No;    // the files of the levels below
    ScanFaultProbe faultProbe;
};

// Reads the directory at `first` (job 0) and, for a recursive scan, every
// directory below it, handing each result to the consumer on the calling
// thread. Returns when all are read or the consumer stopped the scan.
void RunScan(const ScanLocation& first, const ScanOptions& options, const ScanConsumer& consume);

}  // namespace kesh
