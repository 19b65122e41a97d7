#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/string_storage.hpp"
#include "screen/screen.hpp"
#include "viewer/byte_source.hpp"
#include "viewer/viewer.hpp"

namespace keldoran {

// The loader's short way for plain records: four fields of nothing but
// hexadecimal digits, each ended by a comma or a CR (with the LF right after
// it), wholly in the source's buffer, short enough for the field and string
// limits and with ample room in the string storage. No read, decode or
// length error can come from such a record, so it is taken straight from
// the buffer; what the fields and the record text would hold is stored once,
// for the last record of a run of them.
class PlainRecordPath {
 public:
  PlainRecordPath(ByteSource& source, LandscapeStrings& strings, StringStorage& storage)
      : source_(source), strings_(strings), storage_(storage) {}

  // Takes the next record if it is plain and draws it as `row`; off the
  // screen, where nothing is drawn, it takes as many plain records of one
  // layout as follow in the buffer, up to `most`. Leaves the last decoded
  // sample in `sample` and gives how many records it took: 0, with nothing
  // taken, if the next is not plain.
  std::int16_t take(Screen& screen, std::int16_t row, std::int16_t most, std::int16_t& sample);

  // Stores the last record taken in the four fields and the record text.
  // Due before the source is read any other way (a refill reuses the bytes
  // the fields are still in) and before anything looks at the strings.
  void store_fields();

 private:
  // Records this long and longer are found afresh each time.
  static constexpr std::size_t longest_patterned_record = 1024;

  // Where the fields of a plain record lie and what is worth knowing of it
  // before the next record of the same layout comes.
  struct Layout {
    std::array<std::size_t, 4> field_start{};
    std::array<std::size_t, 4> field_length{};
    // Bytes of the record, line ends included.
    std::size_t length = 0;
    std::size_t text_length = 0;
    // Ends in a CR whose next byte, not an LF, is left for the next record.
    bool ends_in_lone_cr = false;
    // Where characters 199 and 200 of the record text lie in the record.
    std::size_t last_pair_at[2]{};
    bool patterned = false;
    // What each place of the record holds (record_place).
    std::array<unsigned char, longest_patterned_record> places{};
  };

  bool find_layout(std::string_view ahead);
  bool fits_layout(std::string_view ahead) const;
  std::size_t records_following(std::string_view ahead, std::size_t most) const;
  std::int16_t draw_row(Screen& screen, std::int16_t row) const;
  std::int16_t last_sample() const;

  ByteSource& source_;
  LandscapeStrings& strings_;
  StringStorage& storage_;
  Layout layout_;
  bool have_layout_ = false;
  // The record just taken, still in the source's buffer.
  const char* record_ = nullptr;
  // The fields of the last record taken and not yet stored.
  std::array<std::string_view, 4> pending_{};
  bool pending_stored_ = true;
  // Room the five strings may take in all, and what the general path would
  // have them hold now.
  std::size_t room_ = 0;
  std::size_t held_ = 0;
};

}  // namespace keldoran
