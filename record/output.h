// record/output.h: where a recording goes, and how it gets there. A regular
// file, or a name not yet taken, is written as a file without a name in the
// same folder, which takes the name only when the recording is whole: an end
// of any kind (even SIGKILL) leaves nothing behind. A FIFO or a character
// device (/dev/null) is written in place, and a symbolic link is followed to
// what it names. Nothing else is written, and nothing but a regular file is
// ever replaced.
#pragma once
#include <string>

namespace record {

// Works out how path is to be written and opens it. seekable: the form goes
// back over what it has written (MP4), so only a regular file will do. A FIFO
// may block here until its reader comes. False with the reason, in a line
// for the user, when path is not to be written.
bool output_open(const std::string& path, bool seekable, std::string& error);

// The name the muxer writes the recording to (and may read it back from).
const char* output_name();

// Puts the finished recording under its name: replaces a regular file there
// (which keeps its permissions), or gives the new one its name. Nothing to do
// for a FIFO or a device.
bool output_place(std::string& error);

// Removes what the recording left under a temporary name, if anything;
// async-signal-safe, and harmless once placed or before anything was made.
void output_abandon();

}  // namespace record
