// shell/main.cpp: program entry. No argument is read.
#include "shell/flow.h"

int main() {
    start_up();
    if (!prompt_says_quit()) {
        start_show();
        run_main_loop();
    }
    return end_show();
}
