// Linked into a test executable, this makes every SQLite database the process
// opens skip its syncs to disk: a test that is not about what survives a lost
// machine then does not wait for the disk thousands of times a run. SQLite
// still writes its journal and keeps each transaction whole; only the flush
// to the device is left out, which a process that dies (rather than the
// machine) never needed. It lives only in the tests' tree and is linked only
// into test executables: no setting of the plug-ins or of their host reaches it.
//
// It is the default file system layer of the process: the system's own, with
// every opened file's sync turned into nothing, and no directory synced after
// a file is deleted.

#include <sqlite3.h>

#include <map>
#include <memory>
#include <mutex>

namespace {

sqlite3_vfs* g_system = nullptr;
sqlite3_vfs g_unsynced{};
std::mutex g_mutex;
// The system layer's method tables (one for each locking style), each with
// its sync left out; they live as long as the process.
std::map<const sqlite3_io_methods*, std::unique_ptr<sqlite3_io_methods>>* g_tables = nullptr;

int sync_nothing(sqlite3_file*, int) {
    return SQLITE_OK;
}

const sqlite3_io_methods* without_sync(const sqlite3_io_methods* methods) {
    std::lock_guard lock(g_mutex);
    std::unique_ptr<sqlite3_io_methods>& table = (*g_tables)[methods];
    if (!table) {
        table = std::make_unique<sqlite3_io_methods>(*methods);
        table->xSync = sync_nothing;
    }
    return table.get();
}

int open_unsynced(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
    const int result = g_system->xOpen(g_system, name, file, flags, out_flags);
    // A file that failed to open may still hold methods: its close must still come.
    if (file->pMethods != nullptr) file->pMethods = without_sync(file->pMethods);
    return result;
}

int delete_unsynced(sqlite3_vfs*, const char* name, int) {
    return g_system->xDelete(g_system, name, 0);
}

const bool kInstalled = [] {
    g_system = sqlite3_vfs_find(nullptr);
    if (g_system == nullptr) return false;
    g_tables = new std::map<const sqlite3_io_methods*, std::unique_ptr<sqlite3_io_methods>>;
    g_unsynced = *g_system;
    g_unsynced.pNext = nullptr;
    g_unsynced.zName = "kelvane-test-unsynced";
    g_unsynced.xOpen = open_unsynced;
    g_unsynced.xDelete = delete_unsynced;
    return sqlite3_vfs_register(&g_unsynced, 1) == SQLITE_OK;
}();

}  // namespace
