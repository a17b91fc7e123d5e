// The wording of the fatal error report.
#include "runctl/process.h"

#include <gtest/gtest.h>

#include "base/errors.h"

namespace runctl {
namespace {

TEST(ProcessTest, ReportWording) {
  EXPECT_EQ(error_report(base::kFileNotFound, {0x0001, 0x00A4}),
            "\r\nFile not found in module AC       at address 0001:00A4\r\n");
  EXPECT_EQ(error_report(base::kInputPastEndOfFile, {0xBEEF, 0x0a0b}),
            "\r\nInput past end of file in module AC       at address BEEF:0A0B\r\n");
}

}  // namespace
}  // namespace runctl
