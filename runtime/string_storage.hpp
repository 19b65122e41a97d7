#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "runtime/raw_memory.hpp"

namespace keldoran {

// Longest string the program can hold.
inline constexpr std::size_t max_string_length = 32767;

// The one storage for the program's strings. Its bound is what makes error
// 14 "Out of string space" reachable, and it keeps memory fixed whatever a
// landscape file holds.
class StringStorage {
 public:
  static constexpr std::size_t capacity = 65535;

  // Takes the storage's memory; false when it cannot be had.
  bool obtain();

  std::size_t used() const { return used_; }
  // How many more bytes fit; none before the memory is had.
  std::size_t free_space() const { return bytes_ ? capacity - used_ : 0; }

  // A program string variable, empty at first.
  class Variable {
   public:
    explicit Variable(StringStorage& storage);
    ~Variable();
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

    std::string_view value() const { return storage_.view(slot_); }
    std::size_t size() const { return storage_.slots_[slot_].length; }

    // The new value is made while the old one is still held; when both do
    // not fit, error 14 is raised and the old value stays.
    void assign(std::string_view text);
    // Joins the values end to end: error 5 when the lengths add up to more
    // than the longest string, then error 14 as for assign.
    void assign_joined(std::initializer_list<const Variable*> parts);

   private:
    StringStorage& storage_;
    std::size_t slot_;
  };

 private:
  struct Slot {
    std::size_t offset = 0;
    std::size_t length = 0;
    bool live = false;
  };

  std::string_view view(std::size_t slot) const;
  std::size_t add_slot();
  void drop_slot(std::size_t slot);
  // Makes room for `length` more bytes at the top, or raises error 14.
  char* reserve(std::size_t length);
  void replace(std::size_t slot, std::size_t offset, std::size_t length);
  void compact();

  RawBytes bytes_;
  std::vector<Slot> slots_;
  std::size_t top_ = 0;
  std::size_t used_ = 0;
};

}  // namespace keldoran
