#pragma once

#include <string>

namespace kestro {

// The program's directories, fixed once at start; the first call prints the
// three start-up lines on standard output.
struct AppPaths {
    bool packaged = false;
    std::string APP_DIR;
    std::string RESOURCE_DIR;
    std::string APP_DATA_DIRECTORY;
};
const AppPaths& app_paths();
// The same directories, worked out again without a line on standard output
// (the program's start, before the kiosk is loaded).
AppPaths locate_app_paths();

// $HOME, else the password database's entry, else "/".
std::string home_directory();

// Where the program's module `file` lies: <program's folder>/../lib/kestro-attend,
// as installed (/usr/bin, /usr/lib/kestro-attend) and as built.
std::string module_path(const std::string& file);

// The function `symbol` of the program's module `file`, the module loaded
// (and kept loaded); null, with an error line naming it as `what` ("the
// camera module"), when the module or the function cannot be found. Callers
// load each module once.
void* module_function(const std::string& file, const char* symbol, const char* what);

}  // namespace kestro
