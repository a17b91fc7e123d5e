/*
 * Looks up an area code by reading AC.DAT from start to end and printing the place of each
 * matching record as it is met. A search opens the data channel, scans it, apologises if nothing
 * matched and closes the channel. Records land in the caller's variables, which the match callback
 * then reads.
 */
#include "lookup/area_code_search.h"

#include "convert/field_scan.h"
#include "convert/print_number.h"
#include "convert/record_skip.h"
#include "files/file_channel.h"
#include "lookup/call_sites.h"
#include "lookup/lookup_dialogue.h"
#include "screen/screen.h"

namespace lookup {

namespace {

constexpr char kDataFile[] = "AC.DAT";
constexpr int kDataChannel = 1;
constexpr int kFoundColour = 3;
constexpr int kPlaceColour = 11;
constexpr int kApologyColour = 15;

}  // namespace

// The scans read on from where the channel stands and do not rewind it, so each pass needs its own
// open.
void open_area_codes(files::FileChannels& files, base::ProcessState& state) {
  const base::CallScope call(state, kCallOpenData);
  files.open_input(kDataFile, kDataChannel);
}

void close_area_codes(files::FileChannels& files, base::ProcessState& state) {
  const base::CallScope call(state, kCallCloseData);
  files.close_channel(kDataChannel);
}

void scan_area_codes(files::FileChannels& files, base::ProcessState& state, float area_code,
                     float& record_code, base::TextValue& record_place, SearchScan scan,
                     const std::function<void()>& on_match) {
  convert::RecordSkip skip(area_code);
  for (;;) {
    {
      // One scope for the end test and the record's reads, named for each.
      base::CallScope call(state, kCallAtEnd);
      if (files.at_end(kDataChannel)) break;
      // From here an error belongs to the record read, be it in the bulk skip or in either field,
      // and no longer to the end test.
      call.name(kCallReadRecord);
      if (scan == SearchScan::kRecordByRecord) {
        convert::read_field_general(files.channel(kDataChannel), convert::ItemKind::kSingle,
                                    record_code);
        convert::read_field_general(files.channel(kDataChannel), convert::ItemKind::kText,
                                    record_place);
      } else {
        // Records that cannot match are passed over in bulk, and the end test
        // is made again after them; the field reads take every other record.
        if (skip.skip(files.channel(kDataChannel), record_code, record_place) != 0) continue;
        convert::read_field(files, kDataChannel, record_code);
        convert::read_field(files, kDataChannel, record_place);
      }
    }
    // The scan goes on after a match, so a code listed twice calls on_match twice.
    if (record_code == area_code) on_match();
  }
}

void scan_all_records(files::FileChannels& files, base::ProcessState& state, float& record_code,
                      base::TextValue& record_place, const std::function<void()>& on_record) {
  for (;;) {
    {
      base::CallScope call(state, kCallAtEnd);
      if (files.at_end(kDataChannel)) break;
      call.name(kCallReadRecord);
      convert::read_field(files, kDataChannel, record_code);
      convert::read_field(files, kDataChannel, record_place);
    }
    // The next record overwrites both variables, so a callback that needs their values later must
    // copy them.
    on_record();
  }
}

void search_area_codes(base::Services& services, DialogueVariables& v) {
  search_area_codes(services, v, SearchScan::kBulk);
}

void search_area_codes(base::Services& services, DialogueVariables& v, SearchScan scan) {
  screen::Screen& screen = services.screen;
  open_area_codes(services.files, services.state);
  // Cleared only after the open, so an open that raises leaves the previous search's result in
  // place.
  v.found = 0;
  scan_area_codes(services.files, services.state, v.area_code, v.record_code, v.record_place,
                  scan, [&] {
                    screen.set_colour(kFoundColour);
                    screen.print_text("AC Found:", true);
                    screen.set_colour(kPlaceColour);
                    screen.print_text(v.record_place, true);
                    v.found = 1.0f;
                  });
  // found is a flag, not a count: 0 from the reset above, and 1 after one match or several.
  if (v.found != 1) {
    screen.set_colour(kApologyColour);
    screen.print_text("Sorry,", false);
    convert::print_number(screen, v.area_code);
    screen.print_text("was not located in our extensive AC database!", true);
  }
  close_area_codes(services.files, services.state);
}

}  // namespace lookup
