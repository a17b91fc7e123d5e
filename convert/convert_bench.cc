// Costs of reading area-code fields and of printing singles.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "convert/number_to_text.h"
#include "convert/text_to_number.h"

namespace convert {
namespace {

void BM_ReadField(benchmark::State& state, const char* text) {
  // Built once outside the loop, so the timing leaves out the making of the string.
  const std::string field = text;
  for (auto _ : state) {
    FieldNumber n = text_to_number(field, 0, NumericKind::kSingle);
    // Keeps the compiler from dropping a conversion whose result is not used.
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK_CAPTURE(BM_ReadField, plain, "205");
BENCHMARK_CAPTURE(BM_ReadField, spaced, "  2 0 5 ,x");
BENCHMARK_CAPTURE(BM_ReadField, exponent, "2.05E2");
// The same number as the plain case in another notation: 12 * 16 + 13 = 205.
BENCHMARK_CAPTURE(BM_ReadField, hexadecimal, "&HCD");
BENCHMARK_CAPTURE(BM_ReadField, long_decimal, "0.2050000000000000001E3");

void BM_ReadAnswer(benchmark::State& state) {
  const std::string answer = "555";
  for (auto _ : state) benchmark::DoNotOptimize(to_single(text_to_number(answer)));
}
BENCHMARK(BM_ReadAnswer);

void BM_PrintSingle(benchmark::State& state, std::vector<float> values) {
  size_t i = 0;
  for (auto _ : state) {
    NumberText t = number_to_text(values[i]);
    benchmark::DoNotOptimize(t);
    // Wraps round by a comparison, which keeps a division out of the timed loop. `values` must not
    // be empty, since an element is read before this test.
    if (++i == values.size()) i = 0;
  }
}
BENCHMARK_CAPTURE(BM_PrintSingle, area_codes, std::vector<float>{205, 555, 999, 100, 312});
BENCHMARK_CAPTURE(BM_PrintSingle, fractions, std::vector<float>{1.0f / 3, 0.1f, 123.456f, 2.9999996f});
BENCHMARK_CAPTURE(BM_PrintSingle, large, std::vector<float>{3.4e38f, 1.2345678e30f, 1e20f});
// 1e-40f is subnormal, and 1.17549435e-38f is the smallest normal float, so both sides of that
// border are timed.
BENCHMARK_CAPTURE(BM_PrintSingle, tiny, std::vector<float>{1e-40f, 1.17549435e-38f, 1.5e-30f});

}  // namespace
}  // namespace convert
