/*
 * Grows and frees the room behind `Buffer`, where an odd capacity marks lent room, and builds
 * `String` text on it.
 */
#include "owned.hpp"

#include <cstring>

namespace epochsentry {

void Buffer::reserve(std::size_t size, Relocate relocate) {
  if (size <= capacity_) return;
  // A lent 33 asked for 67 doubles to 66, is raised to 67 and rounded to 68, so `free_room()` will
  // free it.
  std::size_t capacity = 2 * capacity_;
  if (capacity < size) capacity = size;
  if (capacity < 16) capacity = 16;
  // Even, as the room of a buffer's own is.
  capacity += capacity % 2;
  auto* room = static_cast<std::uint8_t*>(::operator new(capacity));
  if (size_ != 0) {
    if (relocate != nullptr) {
      relocate(room_, room, size_);
    } else {
      std::memcpy(room, room_, size_);
    }
  }
  release();
  room_ = room;
  capacity_ = capacity;
}

void Buffer::free_room() {
  if (capacity_ % 2 == 0) ::operator delete(room_);
}

String& String::append(std::string_view text) {
  if (!text.empty()) std::memcpy(bytes_.extend(text.size()), text.data(), text.size());
  return *this;
}

String String::decimal(std::uint64_t value) {
  // Twenty digits fit the largest value; filled from the back, 305 starts at index 17.
  char digits[20];
  std::size_t first = sizeof digits;
  do {
    digits[--first] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return String(std::string_view(digits + first, sizeof digits - first));
}

}  // namespace epochsentry
