#include "window_module.h"
#include "exit_status.h"

#include "standard_streams.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace quorbin {

namespace {

namespace fs = std::filesystem;

// The folder of the program's file, symbolic links followed, as the kernel
// knows it; empty if that cannot be read.
fs::path ProgramFolder() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : program.parent_path();
}

// Once installed, the module is in the program's private library folder;
// in the build, beside the program. The path is built here rather than left
// to the loader's search, which a sanitizer's dlopen makes from its own
// library instead of from the program.
fs::path WindowModulePath() {
    const fs::path folder = ProgramFolder();
    if (folder.empty())
        return {};
    const fs::path installed = folder / QUORBIN_WINDOW_MODULE_FROM_PROGRAM / kWindowModuleFile;
    std::error_code error;
    return fs::exists(installed, error) ? installed : folder / kWindowModuleFile;
}

} // namespace

int RunWindowModule(const TCommandLine& commandLine, char* programName) {
    const fs::path path = WindowModulePath();
    if (path.empty()) {
        StandardError() << "quorbin: cannot load the editor's windows: the program's folder "
                           "is unknown (/proc/self/exe cannot be read)\n";
        return kExitNoWindow;
    }
    // Never unloaded: the module's windows and Qt live until the program ends.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* entry = module ? ::dlsym(module, kWindowMainName) : nullptr;
    if (!entry) {
        StandardError() << "quorbin: cannot load the editor's windows: " << ::dlerror() << "\n";
        return kExitNoWindow;
    }
    return reinterpret_cast<TWindowMain>(entry)(commandLine, programName);
}

} // namespace quorbin
