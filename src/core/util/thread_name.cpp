/*
 * Sets and reads the calling thread's name through pthread calls.
 */
#include "core/util/thread_name.h"

#include <pthread.h>

#include <array>

namespace kestro {

void set_thread_name(const std::string& name) {
    // Linux refuses longer names with ERANGE and keeps the old one.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

std::string current_thread_name() {
    std::array<char, 32> buf{};
    if (pthread_getname_np(pthread_self(), buf.data(), buf.size()) != 0)
        return {};
    return buf.data();
}

}  // namespace kestro
