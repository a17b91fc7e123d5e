#include "convert/byte_classes.h"

#include "convert/skip_kernels.h"

// The C library's record of the processor; its header is C that clang's
// C++ does not take (_Bool), so clang builds ask the processor themselves.
#if defined(DIALZON_X86) && defined(__SSE2__) && defined(__GLIBC__) && !defined(__clang__)
#define DIALZON_LIBC_CPU_FEATURES
#include <sys/platform/x86.h>
#endif

namespace convert {

using skip_kernels::PlainKernel;
using skip_kernels::WantedDigits;
#if defined(DIALZON_X86) && defined(__SSE2__)
using skip_kernels::Avx2Kernel;
using skip_kernels::Sse2Kernel;
#endif

bool kernel_supported(SkipKernel kernel) {
  switch (kernel) {
    case SkipKernel::kPlain:
      return true;
#if defined(DIALZON_X86) && defined(__SSE2__)
    case SkipKernel::kSse2:
      return true;
    case SkipKernel::kAvx2:
      // The C library's own record of the processor, made when the program
      // was loaded: __builtin_cpu_supports() would pull in a start-up routine
      // of its own that asks the processor again, which costs a virtual
      // machine dearly on every start.
#ifdef DIALZON_LIBC_CPU_FEATURES
      return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2) &&
             CPU_FEATURE_ACTIVE(PCLMULQDQ) && CPU_FEATURE_ACTIVE(POPCNT);
#else
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
             __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("pclmul") &&
             __builtin_cpu_supports("popcnt");
#endif
#else
    case SkipKernel::kSse2:
    case SkipKernel::kAvx2:
      return false;
#endif
  }
  return false;
}

SkipKernel best_skip_kernel() {
  static const SkipKernel best = kernel_supported(SkipKernel::kAvx2)   ? SkipKernel::kAvx2
                                 : kernel_supported(SkipKernel::kSse2) ? SkipKernel::kSse2
                                                                       : SkipKernel::kPlain;
  return best;
}

ByteClasses classify_block(SkipKernel kernel, const unsigned char* bytes, uint32_t wanted) {
  const WantedDigits digits(wanted);
  switch (kernel) {
#if defined(DIALZON_X86) && defined(__SSE2__)
    case SkipKernel::kAvx2:
      return Avx2Kernel::classify(bytes, digits);
    case SkipKernel::kSse2:
      return Sse2Kernel::classify(bytes, digits);
#endif
    // Takes kPlain, and in a build without the x86 kernels every other value too.
    default:
      return PlainKernel::classify(bytes, digits);
  }
}

}  // namespace convert
