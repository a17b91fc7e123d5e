// Fuzz target: the bulk pass of the search over arbitrary AC.DAT bytes,
// with each skip kernel the machine runs.
//
// Each input is the whole data file, read from memory as record_reader_fuzz
// reads it. The search's loop for a code (from 200 to 209, by the first
// byte) runs on it once reading every record, and once for each kernel
// passing over records in bulk.
//
// Property: with every kernel the loop finds the same places, and leaves
// the same code, place and error in its destinations, as the loop reading
// every record.
//
// The fuzz build compiles the kernels without comparison tracing (see
// fuzz/CMakeLists.txt), so the record_skip dictionary gives their bytes of
// interest. Run it with -rss_limit_mb and -timeout, which bound memory and
// time.
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/text_value.h"
#include "convert/field_scan.h"
#include "convert/record_skip.h"
#include "files/file_channel.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/memory_file.h"

namespace {

constexpr int kNoError = -1;

// What the search's loop for `wanted` sees: the places of the records whose
// code is the wanted one, and what the destinations hold at the end.
struct Search {
  std::vector<std::string> found;
  float code = -1;
  std::string place = "none";
  int error = kNoError;
  bool operator==(const Search& other) const {
    return found == other.found && std::memcmp(&code, &other.code, sizeof code) == 0 &&
           place == other.place && error == other.error;
  }
};

// The loop, with records passed over in bulk by `kernel`, or (none) each
// record read field by field.
Search search(std::string_view data, float wanted, std::optional<convert::SkipKernel> kernel) {
  Search out;
  const std::unique_ptr<files::FileChannel> channel = fuzz::memory_channel(data);
  convert::RecordSkip skip(wanted, kernel.value_or(convert::SkipKernel::kPlain));
  base::TextValue place = out.place;
  try {
    while (!channel->at_end()) {
      if (kernel && skip.skip(*channel, out.code, place) != 0) continue;
      convert::read_field(*channel, convert::ItemKind::kSingle, out.code);
      convert::read_field(*channel, convert::ItemKind::kText, place);
      if (out.code == wanted) out.found.push_back(place);
    }
  } catch (const base::RaisedError& e) {
    out.error = e.number;
  }
  out.place = place;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const float wanted = size == 0 ? 205.0f : static_cast<float>(200 + data[0] % 10);
  const Search every = search(bytes, wanted, std::nullopt);
  for (convert::SkipKernel kernel :
       {convert::SkipKernel::kPlain, convert::SkipKernel::kSse2, convert::SkipKernel::kAvx2}) {
    if (!convert::kernel_supported(kernel)) continue;
    const Search bulk = search(bytes, wanted, kernel);
    FUZZ_CHECK(bulk == every,
               "kernel %d: %zu found, code %g, place \"%s\", error %d; record by record %zu "
               "found, code %g, place \"%s\", error %d",
               static_cast<int>(kernel), bulk.found.size(), static_cast<double>(bulk.code),
               bulk.place.c_str(), bulk.error, every.found.size(),
               static_cast<double>(every.code), every.place.c_str(), every.error);
  }
  return 0;
}
