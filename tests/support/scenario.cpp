#include "support/scenario.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/screen.h"
#include "manager/core/clock.h"
#include "manager/core/startup.h"
#include "support/model_screen.h"

namespace kesh::test {

namespace fs = std::filesystem;

bool RecordingBackend::ReadEvent(InputEvent& event, int timeoutMs) {
    if (timeoutMs < 0) {
        std::vector<std::string> rows;
        std::vector<Cell> all;
        for (int r = 0; r < Lines(); ++r) {
            rows.push_back(RowText(r));
            for (int c = 0; c < kScreenColumns; ++c) all.push_back(CellAt(r, c));
        }
        shown.push_back(std::move(rows));
        cells.push_back(std::move(all));
    }
    return HeadlessBackend::ReadEvent(event, timeoutMs);
}

TempTree::TempTree() {
    std::string pattern = "/tmp/kesh-test-XXXXXX";
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
}

TempTree::~TempTree() {
    std::error_code ec;
    // Give back permissions a test took away, so everything can be removed.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

void TempTree::Dir(const std::string& relative) const { fs::create_directories(fs::path(path_) / relative); }

void TempTree::File(const std::string& relative, uint64_t size) const {
    const fs::path p = fs::path(path_) / relative;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << std::string(size, 'x');
}

void ResetAllState() {
    StopClock();
    ResetClock();
    ResetModelState();
    ResetScreen(nullptr);
}

void Scenario::SetUp() {
    ResetAllState();
    // No settings file of the user's may change what the test sees.
    configDir_ = c.path() + "/.config-for-test";
    ::setenv("XDG_CONFIG_HOME", configDir_.c_str(), 1);
    ::setenv("TMP", c.path().c_str(), 1);
    ::unsetenv("DPATH");
}

void Scenario::TearDown() {
    ResetAllState();
    ::unsetenv("KESH_DRIVES");
    ::unsetenv("TMP");
    ::unsetenv("XDG_CONFIG_HOME");
}

int Scenario::Run(const std::string& drives, const std::vector<std::string>& args) {
    ::setenv("KESH_DRIVES", drives.c_str(), 1);
    const int code = PrepareStart(args, messages);
    if (code >= 0) return code;
    return RunWithDisplay(backend);
}

const std::vector<std::string>& Scenario::ScreenAt(size_t index) const {
    static const std::vector<std::string> empty(60, std::string());
    return index < backend.shown.size() ? backend.shown[index] : empty;
}

uint8_t Scenario::AttrAt(size_t index, int row, int column) const {
    if (index >= backend.cells.size()) return 0;
    return backend.cells[index].at(static_cast<size_t>(row * kScreenColumns + column)).attr;
}

}  // namespace kesh::test
