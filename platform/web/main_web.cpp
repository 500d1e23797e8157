// platform/web/main_web.cpp: the page runs this main.
#include <cstdlib>

// The program's main (shell/main.cpp), built under this name. Its status goes
// through exit(): a main that has given the thread back to the browser
// returns to nobody.
int dzd_program_main();

int main() { std::exit(dzd_program_main()); }
