// Scanning a large data file of `code,place` records through the input
// channel and the field scanner, against a bare loop of 512-byte reads of the
// same file: the difference is what the channel and the scanner cost.
//
// The file (about 100 MB, or DIALZON_BENCH_MB megabytes) is made once in the
// temporary folder and removed at exit.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "convert/field_scan.h"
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

}  // namespace
