// The time in a zone of the system's database, whatever TZ says.
#include "platform/zone_time.h"

#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace platform {
namespace {

// Midnight UTC on a Monday is still Sunday evening in America, so a weekday taken from UTC would
// show.
constexpr std::time_t kWinter = 1704067200;  // 2024-01-01 00:00 UTC, a Monday
constexpr std::time_t kSummer = 1719792000;  // 2024-07-01 00:00 UTC, a Monday

// Chicago's file stands for the whole database; tests that need real zones are skipped without it.
bool have_database() { return access((std::string(kZoneFolder) + "/America/Chicago").c_str(), R_OK) == 0; }

TEST(ZoneTime, WeekdayClockAbbreviationAndOffset) {
  if (!have_database()) GTEST_SKIP() << "no time-zone database in " << kZoneFolder;
  struct Case {
    const char* zone;
    std::time_t when;
    const char* shown;
  };
  // St John's has an offset that is no whole hour, Phoenix keeps standard time in summer, and Guam
  // lies east of UTC with a mixed-case abbreviation.
  for (const Case& c : {
           Case{"America/Chicago", kWinter, "Sun 18:00 CST UTC-06:00"},
           Case{"America/Chicago", kSummer, "Sun 19:00 CDT UTC-05:00"},
           Case{"America/St_Johns", kWinter, "Sun 20:30 NST UTC-03:30"},
           Case{"America/Phoenix", kSummer, "Sun 17:00 MST UTC-07:00"},
           Case{"Pacific/Guam", kWinter, "Mon 10:00 ChST UTC+10:00"},
           Case{"UTC", kWinter, "Mon 00:00 UTC UTC+00:00"},
       }) {
    EXPECT_EQ(zone_time(c.zone, c.when), std::optional<std::string>(c.shown)) << c.zone;
  }
}

// Covers both ways of restoring: a TZ that was set comes back, and one that was unset is unset
// again.
TEST(ZoneTime, TheUsersTzIsNeitherUsedNorChanged) {
  if (!have_database()) GTEST_SKIP() << "no time-zone database in " << kZoneFolder;
  const char* old = getenv("TZ");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("TZ", "Asia/Tokyo", 1);
  EXPECT_EQ(zone_time("America/Chicago", kWinter), "Sun 18:00 CST UTC-06:00");
  EXPECT_STREQ(getenv("TZ"), "Asia/Tokyo");
  unsetenv("TZ");
  EXPECT_EQ(zone_time("America/Chicago", kWinter), "Sun 18:00 CST UTC-06:00");
  EXPECT_EQ(getenv("TZ"), nullptr);
  // When TZ was unset at the start, the unsetenv() above has already left it so.
  if (saved) setenv("TZ", saved->c_str(), 1);
}

TEST(ZoneTime, NamesThatAreNoZoneGiveNothing) {
  // "America" is a folder and "zone.tab" a text file, so both pass the check of the name and fail
  // on the TZif mark.
  for (const char* name : {"", "America/Nowhere", "../../etc/passwd", "/etc/localtime",
                           "America", "America/Chi cago", "zone.tab"}) {
    EXPECT_EQ(zone_time(name, kWinter), std::nullopt) << name;
  }
}

}  // namespace
}  // namespace platform
