#include "viewer/plain_records.hpp"

#include <algorithm>
#include <cstring>

#include "viewer/field_reader.hpp"
#include "viewer/hex_digit_runs.hpp"
#include "viewer/image_layout.hpp"
#include "viewer/pair_decoder.hpp"
#include "viewer/row_plotter.hpp"

namespace keldoran {

namespace {

constexpr std::size_t drawn_text_length = 2 * samples_per_row;

}  // namespace

std::int16_t PlainRecordPath::take(Screen& screen, std::int16_t row, std::int16_t most, std::int16_t& sample) {
  const std::string_view ahead = source_.buffered();
  if (ahead.empty()) return 0;
  if (!fits_layout(ahead) && !find_layout(ahead)) return 0;

  // While the fields' new values are made, the storage holds them beside
  // the old ones and the old record text; twice the old and the new text
  // in all bounds that.
  if (pending_stored_) {
    held_ = strings_.field1.size() + strings_.field2.size() + strings_.field3.size() + strings_.field4.size() +
            strings_.record_text.size();
    room_ = storage_.free_space() + held_;
  }
  const std::size_t held_after = 2 * layout_.text_length;
  if (held_ + held_after > room_) return 0;

  // Each record after the first of the same layout holds what the one
  // before it held, so if one more fits the storage, all do.
  std::size_t taken = 1;
  if (row >= screen_height && most > 1 && held_after + held_after <= room_) {
    taken += records_following(ahead, static_cast<std::size_t>(most) - 1);
  }
  record_ = ahead.data() + (taken - 1) * layout_.length;
  for (std::size_t k = 0; k < pending_.size(); ++k) {
    pending_[k] = {record_ + layout_.field_start[k], layout_.field_length[k]};
  }
  pending_stored_ = false;
  held_ = held_after;
  source_.skip(taken * layout_.length);

  // Off the screen a row's pixels are dropped, and only the last sample
  // lives on.
  sample = row < screen_height ? draw_row(screen, row) : last_sample();
  return static_cast<std::int16_t>(taken);
}

void PlainRecordPath::store_fields() {
  if (pending_stored_) return;
  pending_stored_ = true;
  // Emptied first, so that the stores below need no more room than take()
  // made sure of.
  for (StringStorage::Variable* variable :
       {&strings_.field1, &strings_.field2, &strings_.field3, &strings_.field4, &strings_.record_text}) {
    variable->assign({});
  }
  strings_.field1.assign(pending_[0]);
  strings_.field2.assign(pending_[1]);
  strings_.field3.assign(pending_[2]);
  strings_.field4.assign(pending_[3]);
  strings_.record_text.assign_joined({&strings_.field1, &strings_.field2, &strings_.field3, &strings_.field4});
}

bool PlainRecordPath::find_layout(std::string_view ahead) {
  // Measured before anything is changed: a record cut off by the end of the
  // buffer leaves the layout for the records after it.
  std::array<std::size_t, 4> field_start{};
  std::array<std::size_t, 4> field_length{};
  bool ends_in_lone_cr = false;
  std::size_t at = 0;
  std::size_t text_length = 0;
  for (std::size_t k = 0; k < field_start.size(); ++k) {
    const std::size_t digits = count_hex_digits(ahead.data() + at, ahead.size() - at);
    if (digits > FieldReader::max_unquoted_text) return false;
    field_start[k] = at;
    field_length[k] = digits;
    at += digits;
    text_length += digits;
    if (at == ahead.size()) return false;
    const char field_end = ahead[at++];
    if (field_end == ',') continue;
    // The byte after a CR decides whether it ends a line, so it must be here.
    if (field_end != '\r' || at == ahead.size()) return false;
    if (ahead[at] == '\n') {
      ++at;
    } else if (k + 1 == field_start.size()) {
      ends_in_lone_cr = true;
    }
  }
  if (text_length > max_string_length) return false;
  Layout& layout = layout_;
  layout.field_start = field_start;
  layout.field_length = field_length;
  layout.ends_in_lone_cr = ends_in_lone_cr;
  layout.length = at;
  layout.text_length = text_length;

  for (std::size_t i = 0, k = 0, before = 0; i < 2 && k < layout.field_start.size();) {
    const std::size_t wanted = drawn_text_length - 2 + i;
    if (wanted < before + layout.field_length[k]) {
      layout.last_pair_at[i++] = layout.field_start[k] + (wanted - before);
    } else {
      before += layout.field_length[k++];
    }
  }

  layout.patterned = at >= 16 && at <= longest_patterned_record;
  if (layout.patterned) {
    for (std::size_t place = 0; place < at; ++place) layout.places[place] = record_place_of(ahead[place]);
  }
  have_layout_ = true;
  return true;
}

// The next record has the layout of the last one found: the same field
// lengths and the same line ends, digits everywhere else.
bool PlainRecordPath::fits_layout(std::string_view ahead) const {
  if (!have_layout_ || !layout_.patterned) return false;
  const std::size_t length = layout_.length;
  if (layout_.ends_in_lone_cr) {
    if (ahead.size() <= length || ahead[length] == '\n') return false;
  } else if (ahead.size() < length) {
    return false;
  }
  return count_fitting_records(ahead.data(), length, layout_.places.data(), length, 1) == 1;
}

// How many records after the first in `ahead`, up to `most`, have its
// layout.
std::size_t PlainRecordPath::records_following(std::string_view ahead, std::size_t most) const {
  if (!layout_.patterned) return 0;
  const std::size_t length = layout_.length;
  const std::string_view rest = ahead.substr(length);
  std::size_t count = count_fitting_records(rest.data(), rest.size(), layout_.places.data(), length, most);
  // A lone CR is one only if no LF follows. Within the run the next record
  // follows, whose first byte is no LF; after the last one, look.
  if (layout_.ends_in_lone_cr && count != 0) {
    const std::size_t after = count * length;
    if (after == rest.size() || rest[after] == '\n') --count;
  }
  return count;
}

// As the general path draws a row, from the first 200 characters of the
// record text, which are all the decoding looks at.
std::int16_t PlainRecordPath::draw_row(Screen& screen, std::int16_t row) const {
  char text[drawn_text_length];
  std::size_t filled = 0;
  for (std::size_t k = 0; k < layout_.field_start.size(); ++k) {
    const std::size_t part = std::min(layout_.field_length[k], drawn_text_length - filled);
    if (part != 0) std::memcpy(text + filled, record_ + layout_.field_start[k], part);
    filled += part;
  }
  const std::string_view record_text(text, filled);
  // No decode of a plain record fails: every pair gives its own sample.
  return plot_row(screen, row, 0,
                  [&](std::int16_t position, std::int16_t) { return pair_value(record_text, position); });
}

// The value of the last pair: two digits, one digit at the very end of a
// 199-character text, or nothing.
std::int16_t PlainRecordPath::last_sample() const {
  using pair_decoding::hex_worth;
  const std::size_t text_length = layout_.text_length;
  if (text_length < drawn_text_length - 1) return 0;
  const int high = hex_worth(record_[layout_.last_pair_at[0]]);
  if (text_length == drawn_text_length - 1) return static_cast<std::int16_t>(high);
  return static_cast<std::int16_t>(16 * high + hex_worth(record_[layout_.last_pair_at[1]]));
}

}  // namespace keldoran
