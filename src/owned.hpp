// What the core owns, in types of its own: bytes in room that grows (`Buffer`), text
// (`String`) and a sequence of values (`Sequence`). Every unit includes the token model,
// which holds all three; the standard library's string and vector headers would cost each
// unit more to parse than most of the core's own code, and the core uses little of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

namespace epochsentry {

// Bytes in room that doubles as it fills, left uninitialised: every byte is written before
// it is read. Moving the values out of room that is left is the caller's `Relocate`;
// nothing moves bytes that can be copied as they are.
// The room is the buffer's own, or lent by an owner that outlives the buffer and what is
// written in it, so that a small invocation takes no allocation for it: lent room is never
// freed here, and growing moves out of it. Room of its own has an even capacity and lent
// room an odd one, a byte short of it where need be, which is all a buffer needs to tell.
class Buffer {
 public:
  using Relocate = void (*)(std::uint8_t* from, std::uint8_t* to, std::size_t size);

  Buffer() = default;
  // The `size` bytes at `room`, lent.
  static Buffer lent(std::uint8_t* room, std::size_t size) {
    return Buffer(room, size % 2 == 1 ? size : size - 1);
  }
  Buffer(Buffer&& other) noexcept { take(other); }
  Buffer& operator=(Buffer&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() { release(); }

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  // Whether `size` more bytes fit without moving what is written.
  bool fits(std::size_t size) const { return capacity_ - size_ >= size; }
  std::uint8_t* data() { return room_; }
  const std::uint8_t* data() const { return room_; }

  // Room for at least `size` bytes; what is written moves with `relocate`, or as bytes.
  void reserve(std::size_t size, Relocate relocate = nullptr);
  // Where the next `size` bytes go, which the caller writes.
  std::uint8_t* extend(std::size_t size, Relocate relocate = nullptr) {
    if (capacity_ - size_ < size) reserve(size_ + size, relocate);
    return append(size);
  }
  // The same for `size` bytes that fit: small enough to be inlined where `extend` is not.
  std::uint8_t* append(std::size_t size) {
    std::uint8_t* at = room_ + size_;
    size_ += size;
    return at;
  }
  // Drops what was written from offset `size` on; the caller has ended any values there.
  void truncate(std::size_t size) { size_ = size; }

 private:
  Buffer(std::uint8_t* room, std::size_t capacity) : room_(room), capacity_(capacity) {}

  void take(Buffer& other) {
    room_ = other.room_;
    capacity_ = other.capacity_;
    size_ = other.size_;
    other.room_ = nullptr;
    other.capacity_ = 0;
    other.size_ = 0;
  }
  // The test in place, so that a buffer that never took room costs no call.
  void release() {
    if (room_ != nullptr) free_room();
  }
  // Frees the room unless it is lent.
  void free_room();

  // `capacity_` bytes, of which the first `size_` are written.
  std::uint8_t* room_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// Owned text: an error's message, a literal the core makes, the text printed for a stream.
class String {
 public:
  String() = default;
  String(std::string_view text) { append(text); }
  String(const char* text) : String(std::string_view(text)) {}
  String(String&& other) noexcept = default;
  String& operator=(String&& other) noexcept = default;
  String(const String& other) : String(other.view()) {}
  String& operator=(const String& other) {
    if (this != &other) {
      bytes_.truncate(0);
      append(other.view());
    }
    return *this;
  }
  ~String() = default;

  // The decimal digits of `value`.
  static String decimal(std::uint64_t value);

  std::string_view view() const {
    return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
  }
  operator std::string_view() const { return view(); }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.size() == 0; }

  String& append(std::string_view text);
  String& operator+=(std::string_view text) { return append(text); }
  String& operator+=(char c) { return append(std::string_view(&c, 1)); }

  friend String operator+(String left, std::string_view right) {
    left.append(right);
    return left;
  }
  friend String operator+(String left, const char* right) {
    left.append(right);
    return left;
  }
  friend String operator+(String left, const String& right) {
    left.append(right.view());
    return left;
  }
  friend String operator+(String left, char right) {
    left += right;
    return left;
  }
  friend String operator+(const char* left, const String& right) {
    return std::string_view(left) + right;
  }
  friend String operator+(std::string_view left, const String& right) {
    String text(left);
    text.append(right.view());
    return text;
  }

 private:
  Buffer bytes_;
};

// Values in order, in one allocation, as a vector holds them, with what the core asks of one.
// A sequence moved from is empty.
template <typename T>
class Sequence {
 public:
  Sequence() = default;
  // An empty sequence in lent room (`Buffer::lent`) for `count` values: `count` values and a
  // byte at `room`, aligned for them.
  static Sequence lent(std::uint8_t* room, std::size_t count) {
    return Sequence(Buffer::lent(room, count * sizeof(T) + 1));
  }
  Sequence(Sequence&& other) noexcept = default;
  Sequence& operator=(Sequence&& other) noexcept {
    if (this != &other) {
      clear();
      buffer_ = std::move(other.buffer_);
    }
    return *this;
  }
  Sequence(std::initializer_list<T> values) {
    reserve(values.size());
    for (const T& value : values) push_back(value);
  }
  Sequence(const Sequence& other) {
    reserve(other.size());
    for (const T& value : other) push_back(value);
  }
  Sequence& operator=(const Sequence& other) {
    if (this != &other) *this = Sequence(other);
    return *this;
  }
  // Most sequences end empty, as a stream handed over whole does: they take no loop.
  ~Sequence() {
    if (buffer_.size() != 0) clear();
  }

  friend bool operator==(const Sequence& left, const Sequence& right) {
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
      if (!(left[i] == right[i])) return false;
    }
    return true;
  }

  std::size_t size() const { return buffer_.size() / sizeof(T); }
  bool empty() const { return buffer_.size() == 0; }
  std::size_t capacity() const { return buffer_.capacity() / sizeof(T); }
  void reserve(std::size_t count) {
    if (count > capacity()) buffer_.reserve(count * sizeof(T), relocate());
  }

  T* data() { return reinterpret_cast<T*>(buffer_.data()); }
  const T* data() const { return reinterpret_cast<const T*>(buffer_.data()); }
  T* begin() { return data(); }
  T* end() { return data() + size(); }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }
  T& operator[](std::size_t index) { return data()[index]; }
  const T& operator[](std::size_t index) const { return data()[index]; }
  T& front() { return data()[0]; }
  const T& front() const { return data()[0]; }
  T& back() { return data()[size() - 1]; }
  const T& back() const { return data()[size() - 1]; }

  template <typename... Args>
  T& emplace_back(Args&&... args) {
    if (buffer_.fits(sizeof(T)))
      return *new (buffer_.append(sizeof(T))) T(std::forward<Args>(args)...);
    // Made before the room moves, which may hold what it is made from.
    T value(std::forward<Args>(args)...);
    return *new (buffer_.extend(sizeof(T), relocate())) T(std::move(value));
  }
  void push_back(T&& value) { emplace_back(std::move(value)); }
  void push_back(const T& value) { emplace_back(value); }
  void pop_back() {
    back().~T();
    buffer_.truncate(buffer_.size() - sizeof(T));
  }
  void clear() {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      for (T& value : *this) value.~T();
    }
    buffer_.truncate(0);
  }

 private:
  explicit Sequence(Buffer&& buffer) : buffer_(std::move(buffer)) {}

  static void move_values(std::uint8_t* from, std::uint8_t* to, std::size_t size) {
    T* values = reinterpret_cast<T*>(from);
    T* moved = reinterpret_cast<T*>(to);
    for (std::size_t i = 0; i < size / sizeof(T); ++i) {
      new (&moved[i]) T(std::move(values[i]));
      values[i].~T();
    }
  }
  static Buffer::Relocate relocate() {
    return std::is_trivially_copyable_v<T> ? nullptr : &move_values;
  }

  Buffer buffer_;
};

}  // namespace epochsentry
