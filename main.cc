// The process entry: hands the lookup dialogue to run control.
#include "lookup/lookup_dialogue.h"
#include "runctl/process.h"

int main() { return runctl::run_program(lookup::lookup_dialogue); }
