// The process entry: hands the lookup dialogue, and the lookups of the
// command line, to run control.
#include "lookup/area_code_rule.h"
#include "lookup/code_lookup.h"
#include "lookup/data_check.h"
#include "lookup/lookup_dialogue.h"
#include "runctl/command_line.h"

int main(int argc, char** argv) {
  return runctl::run_command(argc, argv, lookup::lookup_dialogue,
                             {lookup::accepted_area_code, lookup::find_places,
                              lookup::read_records, lookup::check_data_file});
}
