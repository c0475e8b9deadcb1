// The ordinary start: the C runtime readies the process and calls main.
#include "platform/program_entry.h"

int main(int argc, char** argv) { return sfx::programMain(argc, argv); }
