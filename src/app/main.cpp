// The desktop program.
#include "app/app_entry.h"

int main(int argc, char* argv[]) { return tallowin::app::runTallowin(argc, argv); }
