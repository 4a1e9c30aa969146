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

// $HOME, else the password database's entry, else "/".
std::string home_directory();

}  // namespace kestro
