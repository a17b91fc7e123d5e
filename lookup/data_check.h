// The check of a data file: what in it breaks the form of AC.DAT (one record
// a line, `code,place`, CR LF line ends, a place in double quotes when it
// holds a comma, plain text in code page 437), and what a lookup then does
// with it, found line by line, with the count of records a lookup reads.
// Several records of one code are no fault: they are how a code with
// several places is written.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "files/file_channel.h"

namespace lookup {

// One fault: its line (from 1), what is wrong and what a lookup does then.
struct DataProblem {
  size_t line;
  std::string what;
  std::string then;
  bool operator==(const DataProblem&) const = default;
};

struct DataCheck {
  std::vector<DataProblem> problems;
  size_t records = 0;  // records a lookup reads, to the end or to `stop`
  // The error that stops a lookup of this file, if one does.
  std::optional<base::ErrorNumber> stop;
};

// Checks `bytes`, the data of a file as a lookup is given it (up to its end
// or its first 1Ah). `cut_by_ctrl_z` tells that a 1Ah ended it there.
DataCheck check_data(std::string_view bytes, bool cut_by_ctrl_z = false);

// The data of the file `name` as a lookup reads it, opened as `channel` of
// `files` (so that a missing AC.DAT is read where it is installed) and
// closed again; `cut_by_ctrl_z` is set when a 1Ah ended it before the file's
// end. Raises the open's and the reads' errors.
// `path` is set to the file's name as reports give it (the installed
// file's full path when that was read).
std::string read_data_file(files::FileChannels& files, std::string_view name, int channel,
                           bool& cut_by_ctrl_z, std::string& path);

// The report of the check of `file` (empty: AC.DAT, read where a lookup
// reads it): one line per problem, "FILE:LINE: WHAT: THEN", a line when a
// lookup stops with an error, and the count of records a lookup reads.
// `status` is set to 0 when nothing was found, else 1. Raises as
// read_data_file().
std::vector<std::string> check_data_file(files::FileChannels& files, std::string_view file,
                                         int& status);

}  // namespace lookup
