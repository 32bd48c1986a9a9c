// What both stand-ins do: record the command line they were given and show it in a window.
//
// HALLGATE_STANDIN_LOG   a file the program appends its start to (program, pid, working folder,
//                        each argument as received), for tests
// HALLGATE_STANDIN_EXIT  milliseconds after which the program ends by itself (0: at once,
//                        without a window)
// Without a display the program prints what it would show and ends.
#pragma once

// title and description are UTF-8.
int RunStandIn(const char* title, const char* description, int argc, char** argv);
