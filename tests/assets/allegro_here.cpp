// tests/assets/allegro_here.cpp: SYSTEM_NONE with a program-file hook, as the demo runs Allegro.
#include "tests/assets/allegro_here.h"

#include <allegro.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

std::string program_path = "/proc/self/exe";

// Allegro asks the system driver where its program file is, to find the
// block appended to it.
void program_name_hook(char* output, int size) {
    std::strncpy(output, program_path.c_str(), static_cast<std::size_t>(size));
    output[size - 1] = 0;
}

}  // namespace

bool start_allegro_here() {
    static const bool running = [] {
        system_none.get_executable_name = program_name_hook;
        return install_allegro(SYSTEM_NONE, &errno, std::atexit) == 0;
    }();
    return running;
}

void set_program_file(const std::string& path) { program_path = path; }
const std::string& program_file() { return program_path; }
