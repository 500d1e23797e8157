// tests/assets/allegro_here.h: Allegro as a software library for the datafile tests.
#pragma once
#include <string>

// Installs Allegro with the SYSTEM_NONE driver once per process; "#" then
// means the datafile appended to program_file(). Returns true when running.
bool start_allegro_here();

// The file load_datafile("#") reads: this program's own file unless a test
// points it at another one.
void set_program_file(const std::string& path);
const std::string& program_file();
