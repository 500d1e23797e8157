// tests/sanitizers/sanitizer_defaults.cpp: the options and suppressions every
// program of a sanitizer build starts with (linked in only there). The
// environment's *SAN_OPTIONS still add to them or override them.
//
// Suppressions name third-party code only, each with the reason it is there;
// a finding in the project's own code is fixed, never suppressed.

#define DZD_HOOK extern "C" __attribute__((visibility("default"), used))

DZD_HOOK const char* __asan_default_options() { return "strict_string_checks=1:detect_stack_use_after_return=1"; }

DZD_HOOK const char* __ubsan_default_options() { return "print_stacktrace=1"; }

// A report stops the program at once with a failing status, as the other
// sanitizers' do: a program that leaves through _Exit would otherwise skip
// the report's effect on its status, and a race would pass.
DZD_HOOK const char* __tsan_default_options() { return "second_deadlock_stack=1:halt_on_error=1:exitcode=66"; }

// The suppressions' tally would land in the output the program tests compare.
DZD_HOOK const char* __lsan_default_options() { return "print_suppressions=0"; }

DZD_HOOK const char* __lsan_default_suppressions() {
    return
        // SDL keeps per-thread data (its error buffer and the like) in
        // storage it frees only for threads it created itself; the window
        // lives on a std::thread, so each such thread's block is lost at
        // exit. A program doing nothing but open and close a window on a
        // std::thread shows the same 88 + 40 bytes.
        "leak:libSDL2-2.0.so\n"
        // libdbus, loaded by SDL's video for the screen saver, keeps one
        // 1 KiB buffer that nothing frees, even after SDL_Quit.
        "leak:libdbus-1.so\n";
}

DZD_HOOK const char* __tsan_default_suppressions() {
    return
        // Mesa's software GL (llvmpipe, in swrast_dri.so) is not built for
        // ThreadSanitizer; its own worker threads and locks report races
        // inside it. Only the GL-renderer window tests load it.
        // (called_from_lib cannot be used: SDL unloads the library when the
        // window closes.)
        "race:swrast_dri.so\n"
        // FFmpeg's slice threads (the recorder's FFV1 encoder) hand work
        // over through C11 atomics inside libavcodec and libavutil, which
        // are not built for ThreadSanitizer, so it sees two slice threads
        // clear the same scratch block with no order between them.
        "race:libavcodec.so\n"
        // On Wayland SDL draws the window's title bar with libdecor's cairo
        // plugin, whose Pango starts fontconfig on a thread of its own
        // ("[pango] FcInit") while the window's thread already asks it for
        // fonts: the two race inside fontconfig and GLib.
        "race:libfontconfig.so\n"
        "race:libglib-2.0.so\n"
        // libpulse's threaded main loop makes objects on its own thread
        // (a pa_mutex, say) and hands them over through its own lock-free
        // queues, which are not built for ThreadSanitizer: the first lock of
        // such a mutex from our thread reads as a race with its malloc.
        "race:libpulsecommon-16.1.so\n"
        "race:libpulse.so\n"
        // PipeWire's ALSA plugin (the tests' ALSA device on PipeWire) takes
        // its loop's lock before alsa-lib's device lock while the device is
        // set up, and after it when a write goes to the server. Our ALSA
        // output sets the device up before its writer thread starts and
        // closes it after that thread has ended, so the two orders never
        // run at once.
        "deadlock:libpipewire-0.3.so\n"
        // The same plugin's thread reads the device's ring (alsa-lib's
        // snd_pcm_area_copy) while our writer fills the part that thread
        // has given back: the ring's positions pass between them through
        // the plugin's own atomics, which are not built for ThreadSanitizer.
        "race:snd_pcm_area_copy\n";
}
