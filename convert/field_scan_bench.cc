// Scanning a large data file of `code,place` records through the input
// channel and the field scanner, against a bare loop of 512-byte reads of the
// same file: the difference is what the channel and the scanner cost.
//
// The file (about 100 MB, or DIALZON_BENCH_MB megabytes) is made once in the
// temporary folder and removed at exit.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "convert/field_scan.h"
#include "convert/record_skip.h"
#include "files/file_channel.h"

namespace {

namespace fs = std::filesystem;

class BenchFile {
 public:
  BenchFile() {
    const char* mb = getenv("DIALZON_BENCH_MB");
    const size_t target = (mb ? std::strtoul(mb, nullptr, 10) : 100) << 20;
    path_ = (fs::temp_directory_path() / ("dz_scan_bench_" + std::to_string(getpid()) + ".dat"))
                .string();
    const char* places[] = {"New Jersey", "Washington D.C.", "Connecticut", "Alabama",
                            "\"San Antonio, TX\"", "Washington State", "Maine",
                            "\"New York, NY\"", "California", "Idaho"};
    std::string block;
    for (int i = 0; block.size() < (1 << 20); ++i) {
      block += std::to_string(200 + i % 800);
      block += ',';
      block += places[i % 10];
      block += "\r\n";
    }
    std::ofstream out(path_, std::ios::binary);
    for (size_ = 0; size_ < target; size_ += block.size()) out << block;
  }
  ~BenchFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }
  size_t size() const { return size_; }

 private:
  std::string path_;
  size_t size_ = 0;
};

const BenchFile& bench_file() {
  static const BenchFile file;
  return file;
}

void BM_BareReads512(benchmark::State& state) {
  const BenchFile& file = bench_file();
  char buffer[files::FileChannel::kBufferSize];
  size_t total = 0;
  for (auto _ : state) {
    const int fd = ::open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
      benchmark::DoNotOptimize(buffer);
      total += static_cast<size_t>(n);
    }
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<int64_t>(total));
}
BENCHMARK(BM_BareReads512)->Unit(benchmark::kMillisecond)->UseRealTime();

// The search phase's loop without the comparison and the printing.
void BM_ScanRecords(benchmark::State& state) {
  const BenchFile& file = bench_file();
  size_t records = 0;
  for (auto _ : state) {
    files::FileChannels channels;
    channels.open_input(file.path(), 1);
    float code;
    base::TextValue place;
    while (!channels.at_end(1)) {
      convert::read_field(channels, 1, code);
      convert::read_field(channels, 1, place);
      benchmark::DoNotOptimize(code);
      benchmark::DoNotOptimize(place.data());
      ++records;
    }
    channels.close_channel(1);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
  state.counters["records"] = static_cast<double>(records / state.iterations());
}
BENCHMARK(BM_ScanRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same loop on the general path alone (collect_field(), text_to_number(),
// cut_text()): what the fast forms of read_field() save.
void BM_ScanRecordsGeneral(benchmark::State& state) {
  const BenchFile& file = bench_file();
  for (auto _ : state) {
    files::FileChannels channels;
    channels.open_input(file.path(), 1);
    files::FileChannel& channel = channels.channel(1);
    float code;
    base::TextValue place;
    while (!channel.at_end()) {
      convert::read_field_general(channel, convert::ItemKind::kSingle, code);
      convert::read_field_general(channel, convert::ItemKind::kText, place);
      benchmark::DoNotOptimize(code);
      benchmark::DoNotOptimize(place.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ScanRecordsGeneral)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same loop with the fields gathered but not converted: what the channel
// and collect_field() cost on their own, without text_to_number().
void BM_CollectFields(benchmark::State& state) {
  const BenchFile& file = bench_file();
  for (auto _ : state) {
    files::FileChannels channels;
    channels.open_input(file.path(), 1);
    files::FileChannel& channel = channels.channel(1);
    convert::FieldBuffer buffer;
    while (!channel.at_end()) {
      benchmark::DoNotOptimize(convert::collect_field(channel, convert::ItemKind::kSingle, buffer).data());
      benchmark::DoNotOptimize(convert::collect_field(channel, convert::ItemKind::kText, buffer).data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_CollectFields)->Unit(benchmark::kMillisecond)->UseRealTime();

// The channel alone: every byte through next_byte().
void BM_NextByte(benchmark::State& state) {
  const BenchFile& file = bench_file();
  for (auto _ : state) {
    files::FileChannels channels;
    channels.open_input(file.path(), 1);
    files::FileChannel& channel = channels.channel(1);
    unsigned sum = 0;
    for (int b; (b = channel.next_byte()) != files::FileChannel::kEnd;) sum += static_cast<unsigned>(b);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_NextByte)->Unit(benchmark::kMillisecond)->UseRealTime();

// The number reading on its own, on a field like the codes of the file: what
// it adds per record to the scan.
void BM_TextToNumberShortField(benchmark::State& state) {
  const std::string_view fields[] = {"205", "999", "416", "100"};
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(convert::text_to_number(fields[i++ & 3], 0, convert::NumericKind::kSingle));
  }
}
BENCHMARK(BM_TextToNumberShortField);

// About 100 MB (or DIALZON_BENCH_MB) of records in memory, made as
// bench/make_ac_dat makes its file: codes drawn from 100 to 999, places drawn
// from the shipped data file (data/AC.DAT under DIALZON_SOURCE, or under the
// current folder).
const std::string& shipped_like_bytes() {
  static const std::string bytes = [] {
    const char* source = getenv("DIALZON_SOURCE");
    std::ifstream in(fs::path(source ? source : ".") / "data" / "AC.DAT", std::ios::binary);
    std::vector<std::string> places;
    for (std::string line; std::getline(in, line);) {
      const size_t comma = line.find(',');
      if (comma == std::string::npos) continue;
      std::string place = line.substr(comma + 1);
      while (!place.empty() && (place.back() == '\r' || place.back() == '\n')) place.pop_back();
      places.push_back(place);
    }
    if (places.empty()) places.push_back("Alabama");
    const char* mb = getenv("DIALZON_BENCH_MB");
    const size_t target = (mb ? std::strtoul(mb, nullptr, 10) : 100) << 20;
    std::mt19937 rng(205);
    std::string out;
    out.reserve(target + 64);
    while (out.size() < target) {
      out += std::to_string(100 + rng() % 900);
      out += ',';
      out += places[rng() % places.size()];
      out += "\r\n";
    }
    return out;
  }();
  return bytes;
}

// The search phase's loop for 205 (without the printing) on a channel whose reads are copies from memory: the user-side work
// per record, records passed over in bulk by the kernel given as the
// argument, or (-1) every record read field by field.
void BM_SearchFromMemory(benchmark::State& state) {
  const std::string& bytes = shipped_like_bytes();
  size_t records = 0, passed = 0, calls = 0;
  for (auto _ : state) {
    size_t offset = 0;
    files::FileChannels channels;
    channels.set_read_hook([&](int, void* buffer, size_t size) {
      const size_t n = std::min(size, bytes.size() - offset);
      std::memcpy(buffer, bytes.data() + offset, n);
      offset += n;
      return platform::FileResult{static_cast<long>(n), {}};
    });
    channels.open_input("/dev/null", 1);
    files::FileChannel& channel = channels.channel(1);
    const bool bulk = state.range(0) >= 0;
    convert::RecordSkip skip(205.0f, static_cast<convert::SkipKernel>(bulk ? state.range(0) : 0));
    float code = 0;
    base::TextValue place;
    while (!channel.at_end()) {
      const size_t n = bulk ? skip.skip(channel, code, place) : 0;
      if (n != 0) {
        records += n;
        passed += n;
        ++calls;
        continue;
      }
      convert::read_field(channel, convert::ItemKind::kSingle, code);
      convert::read_field(channel, convert::ItemKind::kText, place);
      benchmark::DoNotOptimize(code == 205.0f);
      ++records;
    }
  }
  state.counters["ns_per_record"] = benchmark::Counter(
      static_cast<double>(records), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SearchFromMemory)
    ->Arg(-1)
    ->Arg(static_cast<int>(convert::SkipKernel::kPlain))
    ->Arg(static_cast<int>(convert::SkipKernel::kSse2))
    ->Arg(static_cast<int>(convert::SkipKernel::kAvx2))
    ->Unit(benchmark::kMillisecond);

}  // namespace
