/*
 * Finds the program's directories and loads its modules, both starting from the executable that
 * /proc/self/exe points to. app_paths() has the directories worked out and printed on its first
 * call and hands out that same object afterwards, while a direct call of locate_app_paths()
 * computes them afresh and prints nothing. module_function() builds its path on its own and takes
 * no notice of the packaged flag.
 */
#include "core/config/app_paths.h"
#include "core/util/program_output.h"

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <cstdlib>
#include <filesystem>

#ifndef KESTRO_SOURCE_DIR
#error "KESTRO_SOURCE_DIR must name the source tree"
#endif

namespace fs = std::filesystem;

namespace kestro {

namespace {

constexpr const char* PACKAGE_DATA_DIR = "share/kestro-attend";

AppPaths announced_paths() {
    AppPaths paths = locate_app_paths();
    print_line(paths.packaged ? "Executable" : "Not Executable");
    print_line("APP DIR " + paths.APP_DIR);
    print_line("RESOURCE DIRECTORY " + paths.RESOURCE_DIR);
    return paths;
}

}  // namespace

AppPaths locate_app_paths() {
    AppPaths paths;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // Two parent steps drop the file name and its folder: /usr/bin/kestro-attend gives
    // /usr/share/kestro-attend.
    const fs::path share = exe.parent_path().parent_path() / PACKAGE_DATA_DIR;
    // Installed: <prefix>/bin/kestro-attend with its files in <prefix>/share.
    if (!ec && exe.parent_path().filename() == "bin" &&
        fs::exists(share / "resources" / "log.yaml", ec)) {
        paths.packaged = true;
        paths.APP_DIR = share.string();
    } else {
        paths.APP_DIR = KESTRO_SOURCE_DIR;
    }
    paths.RESOURCE_DIR = (fs::path(paths.APP_DIR) / "resources").string();
    paths.APP_DATA_DIRECTORY = (fs::path(home_directory()) / ".local/share/KestroAttend").string();
    return paths;
}

std::string home_directory() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0')
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return pw->pw_dir;
    }
    return "/";
}

const AppPaths& app_paths() {
    static const AppPaths paths = announced_paths();
    return paths;
}

std::string module_path(const std::string& file) {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    return (program.parent_path().parent_path() / "lib" / "kestro-attend" / file).string();
}

void* module_function(const std::string& file, const char* symbol, const char* what) {
    const std::string path = module_path(file);
    // RTLD_NOW resolves the module's functions here, so a missing one fails with the error below
    // and not in a later call. RTLD_LOCAL keeps its symbols apart from other modules': both camera
    // modules export kestro_open_frame_source.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        // Kept in a variable because dlerror() clears the error as it returns it.
        const char* error = dlerror();
        spdlog::error("Cannot load {} {}: {}", what, path,
                      error != nullptr ? error : "unknown error");
        return nullptr;
    }
    void* function = dlsym(module, symbol);
    if (function == nullptr)
        spdlog::error("Cannot use {} {}: it has no {}", what, path, symbol);
    return function;
}

}  // namespace kestro
