// The local time in a zone of the system's time-zone database (the files
// under /usr/share/zoneinfo, from the tzdata package), whatever the user's
// TZ says: the time there now, for a caller about to telephone.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The folder of the system's time-zone database.
constexpr char kZoneFolder[] = "/usr/share/zoneinfo";

// Seconds since the epoch, now.
std::time_t now_seconds();

// The time `when` in zone `name` (an IANA name such as America/Chicago) as
// "Sat 14:05 CST UTC-06:00": weekday, hour and minute on a 24-hour clock,
// the zone's abbreviation, its offset from UTC. Nothing (nullopt) when the
// name is not a zone of the database (not a file under kZoneFolder that
// begins with the TZif mark, or a name holding "..", a leading '/' or bytes
// other than letters, digits and - _ + /).
// The process's TZ is set for the moment of the conversion and then put
// back as it was.
std::optional<std::string> zone_time(std::string_view name, std::time_t when);

}  // namespace platform
