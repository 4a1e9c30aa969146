#include "core/camera/frame_source.h"

#include <dlfcn.h>

#include <spdlog/spdlog.h>

#include <cctype>
#include <filesystem>
#include <mutex>
#include <string_view>

#include "core/state/preference.h"
#include "core/threading/exit_threads.h"

namespace kestro {

namespace {

bool is_index(const std::string& text) {
    if (text.empty() || text.size() > 3)
        return false;
    for (const unsigned char c : text) {
        if (!std::isdigit(c))
            return false;
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool names_property(std::string_view element, std::string_view property) {
    for (std::size_t at = element.find(property); at != std::string_view::npos;
         at = element.find(property, at + 1)) {
        const bool starts = at > 0 && std::isspace(static_cast<unsigned char>(element[at - 1]));
        const std::size_t end = at + property.size();
        if (starts && end < element.size() && element[end] == '=')
            return true;
    }
    return false;
}

}  // namespace

std::string with_one_buffer_sink(const std::string& source) {
    const auto bang = source.rfind('!');
    if (bang == std::string::npos)
        return source;
    const std::string_view sink = trimmed(std::string_view(source).substr(bang + 1));
    const bool appsink = sink.rfind("appsink", 0) == 0 &&
                         (sink.size() == 7 || std::isspace(static_cast<unsigned char>(sink[7])));
    if (!appsink)
        return source;
    std::string out = std::string(trimmed(source));
    // Properties the installation gave itself are kept.
    if (!names_property(sink, "max-buffers"))
        out += " max-buffers=1";
    if (!names_property(sink, "drop"))
        out += " drop=true";
    return out;
}

namespace {

using OpenFrameSource = FrameSource* (*)(const char* source, int index);

// The camera module beside the program: <program's folder>/../lib/kestro-attend,
// as installed (/usr/bin, /usr/lib/kestro-attend) and as built.
std::filesystem::path camera_module_path() {
    std::error_code ec;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return program.parent_path().parent_path() / "lib" / "kestro-attend" / KESTRO_CAMERA_MODULE;
}

// Loaded once, by the first camera thread, and kept. Null (with one error
// line) when it cannot be loaded: every camera is then unavailable.
OpenFrameSource camera_module() {
    static std::once_flag once;
    static OpenFrameSource open = nullptr;
    std::call_once(once, [] {
        const std::string path = camera_module_path().string();
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const char* error = dlerror();
            spdlog::error("Cannot load the camera module {}: {}", path,
                          error != nullptr ? error : "unknown error");
            return;
        }
        open = reinterpret_cast<OpenFrameSource>(dlsym(module, "kestro_open_frame_source"));
        if (open == nullptr)
            spdlog::error("The camera module {} has no kestro_open_frame_source", path);
    });
    return open;
}

}  // namespace

std::unique_ptr<FrameSource> open_frame_source(const std::string& source) {
    const OpenFrameSource open = camera_module();
    if (open == nullptr)
        return nullptr;
    const bool index = is_index(source);
    const std::string opened = index ? source : with_one_buffer_sink(source);
    return std::unique_ptr<FrameSource>(open(opened.c_str(), index ? std::stoi(source) : -1));
}

void preload_camera_module() {
    start_detached("camera-module", [] { camera_module(); });
}

FrameSourceFactory default_frame_source_factory() {
    return [] { return open_frame_source(preference::camera_source()); };
}

}  // namespace kestro
