// shell/main.cpp: program entry. No argument is read.
#include "shell/startup.h"

int main()
{
    start_up();
    if (prompt_says_quit())
        quit_at_prompt();
    start_show();
    run_main_loop();
}
