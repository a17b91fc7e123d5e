// Layer runctl/, the top floor under main.cc: start-up, restart, the report, the finish.
//
// The life of the process around the dialogue: start-up, the restart loop,
// and finish_program, the single exit path that every ending takes (normal
// end, fatal error, break). It owns the services and the process state.
#pragma once

#include <string>

#include "base/errors.h"
#include "base/services.h"

namespace runctl {

using DialogueEntry = void (*)(base::Services&);

// Starts up, runs `dialogue` (again after every restart) and finishes.
// Returns the exit code for the operating system.
int run_program(DialogueEntry dialogue);

// The fatal error report for `number` at `site`, with its line ends:
// CR LF, the text, " in ", "module ", the module name, " at address ",
// SSSS:OOOO, CR LF.
std::string error_report(base::ErrorNumber number, base::CallSite site);

}  // namespace runctl
