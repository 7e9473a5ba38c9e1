#pragma once
// The desktop program from start to end: become the running copy, or signal the copy that
// runs and end after a short grace wait.
namespace tallowin::app {

int runTallowin(int argc, char* argv[]);

}  // namespace tallowin::app
