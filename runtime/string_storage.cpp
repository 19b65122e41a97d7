/*
 * Keeps string values in one fixed block, with each new value placed at top_ and a slot recording
 * where it lies. used_ counts the bytes of current values, while top_ also covers the gaps left by
 * replaced ones, so used_ never exceeds top_. A variable writes in two steps: reserve finds room,
 * then replace points the slot there. Gaps are closed only when the top runs out.
 */
#include "runtime/string_storage.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "runtime/errors.hpp"

namespace keldoran {

bool StringStorage::obtain() {
  if (bytes_) return true;
  bytes_ = allocate_bytes(capacity);
  return bytes_ != nullptr;
}

std::string_view StringStorage::view(std::size_t slot) const {
  const Slot& s = slots_[slot];
  if (s.length == 0) return {};
  return {bytes_.get() + s.offset, s.length};
}

std::size_t StringStorage::add_slot() {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (!slots_[i].live) {
      slots_[i] = Slot{0, 0, true};
      return i;
    }
  }
  slots_.push_back(Slot{0, 0, true});
  return slots_.size() - 1;
}

void StringStorage::drop_slot(std::size_t slot) {
  used_ -= slots_[slot].length;
  slots_[slot] = Slot{};
}

char* StringStorage::reserve(std::size_t length) {
  // used_ still counts the value about to be replaced: with 40000 bytes held, a new 30000 is
  // refused, since 70000 exceeds 65535.
  if (!bytes_ || used_ + length > capacity) raise_error(error::out_of_string_space);
  // With top_ at 60000 and used_ at 20000, 10000 more bytes fit only after compaction brings top_
  // down to 20000.
  if (top_ + length > capacity) compact();
  return bytes_.get() + top_;
}

void StringStorage::replace(std::size_t slot, std::size_t offset, std::size_t length) {
  used_ = used_ - slots_[slot].length + length;
  slots_[slot].offset = offset;
  slots_[slot].length = length;
  top_ = offset + length;
}

// Moves every live value down to the bottom, in storage order, so the free
// space is one block at the top.
void StringStorage::compact() {
  std::vector<std::size_t> order(slots_.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(),
            [this](std::size_t a, std::size_t b) { return slots_[a].offset < slots_[b].offset; });
  std::size_t next = 0;
  for (std::size_t i : order) {
    Slot& s = slots_[i];
    if (!s.live || s.length == 0) continue;
    // Going by rising offset, next never passes s.offset, so no value still to be moved is
    // overwritten; source and target may overlap, hence memmove.
    std::memmove(bytes_.get() + next, bytes_.get() + s.offset, s.length);
    s.offset = next;
    next += s.length;
  }
  top_ = next;
}

StringStorage::Variable::Variable(StringStorage& storage)
    : storage_(storage), slot_(storage.add_slot()) {}

StringStorage::Variable::~Variable() { storage_.drop_slot(slot_); }

void StringStorage::Variable::assign(std::string_view text) {
  if (text.empty()) {
    storage_.replace(slot_, storage_.top_, 0);
    return;
  }
  char* room = storage_.reserve(text.size());
  std::memcpy(room, text.data(), text.size());
  // reserve does not count the new bytes in top_, so top_ is still where the new value starts.
  storage_.replace(slot_, storage_.top_, text.size());
}

void StringStorage::Variable::assign_joined(std::initializer_list<const Variable*> parts) {
  std::size_t total = 0;
  for (const Variable* part : parts) total += part->size();
  if (total > max_string_length) raise_error(error::illegal_function_call);
  if (total == 0) {
    storage_.replace(slot_, storage_.top_, 0);
    return;
  }
  // Views are taken after reserve, which may move every value.
  char* room = storage_.reserve(total);
  char* out = room;
  for (const Variable* part : parts) {
    std::string_view piece = part->value();
    if (!piece.empty()) std::memcpy(out, piece.data(), piece.size());
    out += piece.size();
  }
  // The variable may be among its own parts, since its old value is held until this call.
  storage_.replace(slot_, storage_.top_, total);
}

}  // namespace keldoran
