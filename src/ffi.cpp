#include "ffi.hpp"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string_view>

#include "wire.hpp"

namespace epochsentry::ffi {

using proc_macro::TokenStream;
using proc_macro::TokenTree;

// Room lent for as many trees as the level says, and a byte (`Sequence::lent`), where that
// much is left; a level whose count is wrong reads as malformed either way.
Sequence<TokenTree> HostSource::lend(wire::Reader level) const {
  if (level.remaining() < 4) return {};
  const std::uint32_t count = wire::get_u32(level.rest());
  if (count == 0 || count > TREES_ROOM / sizeof(TokenTree)) return {};
  const std::size_t room = count * sizeof(TokenTree) + alignof(TokenTree);
  if (room > TREES_ROOM - trees_lent_) return {};
  std::uint8_t* const at = trees_room_ + trees_lent_;
  trees_lent_ += room;
  return Sequence<TokenTree>::lent(at, count);
}

Sequence<TokenTree> HostSource::fetch(std::uint32_t handle) const {
  levels_.begin();
  if (host_.fetch(host_.ctx, handle, &levels_) != OK) {
    proc_macro::internal_error("the compiler side failed to hand over stream " +
                               String::decimal(handle));
  }
  const wire::Reader level = levels_.finish();
  Sequence<TokenTree> trees = lend(level);
  if (!wire::read_trees(level, *this, trees)) {
    proc_macro::internal_error("the compiler side handed over stream " + String::decimal(handle) +
                               " malformed");
  }
  return trees;
}

std::optional<String> HostSource::to_string(std::uint32_t handle) const {
  EpochsentryPrinted printed;
  if (host_.print(host_.ctx, handle, &printed) != OK) {
    proc_macro::internal_error("the compiler side failed to print stream " +
                               String::decimal(handle));
  }
  std::optional<String> text = std::move(printed).take();
  if (!text) {
    proc_macro::internal_error("the compiler side printed stream " + String::decimal(handle) +
                               " malformed");
  }
  return text;
}

bool HostSource::is_empty(std::uint32_t handle) const {
  std::uint8_t empty = 0;
  if (host_.is_empty(host_.ctx, handle, &empty) != OK || empty > 1) {
    proc_macro::internal_error("the compiler side failed to say whether stream " +
                               String::decimal(handle) + " is empty");
  }
  return empty == 1;
}

namespace {

// A stream of the invocation with the emptiness the host gave it.
TokenStream input(const HostSource& source, std::uint32_t handle, std::uint8_t empty) {
  if (empty > static_cast<std::uint8_t>(wire::Emptiness::Unknown)) {
    proc_macro::internal_error("the compiler side gave stream " + String::decimal(handle) +
                               " an emptiness of " + String::decimal(empty));
  }
  return TokenStream::foreign(wire::foreign(source, handle, static_cast<wire::Emptiness>(empty)));
}

// The outcome's bytes stay in the output's storage, which is the caller's, so that leaving
// them takes no allocation beyond the bytes'.
static_assert(sizeof(wire::Writer) <= sizeof(EpochsentryOutput::storage) &&
              alignof(wire::Writer) <= alignof(void*));

void leave(EpochsentryOutput& output, std::uint8_t status, wire::Writer&& bytes) noexcept {
  const auto* kept = new (output.storage) wire::Writer(std::move(bytes));
  output.status = status;
  output.data = kept->data();
  output.size = kept->size();
}

// A failure whose message is the core's own text, which lives as long as the library.
void fail_with_text(EpochsentryOutput& output, std::string_view message) noexcept {
  leave(output, FAILED, wire::Writer());
  output.data = reinterpret_cast<const std::uint8_t*>(message.data());
  output.size = message.size();
}

void fail(EpochsentryOutput& output, std::string_view message) noexcept {
  try {
    wire::Writer bytes;
    bytes.bytes(message);
    leave(output, FAILED, std::move(bytes));
  } catch (...) {
    fail_with_text(output, "out of memory");
  }
}

wire::Writer expand_to_wire(const EpochsentryHost& host, const Invocation& call, Expand expand) {
  if (call.macro >= entry::MACRO_COUNT) {
    proc_macro::internal_error("no macro has the index " + String::decimal(call.macro));
  }
  const HostSource source(host);
  const TokenStream output =
      expand(static_cast<entry::Macro>(call.macro), input(source, call.args, call.args_empty),
             input(source, call.item, call.item_empty));
  return wire::write_output(output, source);
}

}  // namespace

void run(const EpochsentryHost& host, const Invocation& invocation, Expand expand,
         EpochsentryOutput& output) noexcept {
  // A handler that threw would end the compiler: `fail` copies the message, and falls back
  // on a text of its own where that copy runs out of memory, as `bad_alloc` says memory
  // just has.
  try {
    leave(output, OK, expand_to_wire(host, invocation, expand));
  } catch (const proc_macro::InternalError& error) {
    fail(output, error.message);
  } catch (const std::bad_alloc&) {
    fail_with_text(output, "out of memory");
  } catch (const std::exception& error) {
    char message[256];
    std::snprintf(message, sizeof message, "unexpected exception: %s", error.what());
    fail(output, message);
  } catch (...) {
    fail_with_text(output, "unexpected exception of unknown type");
  }
}

}  // namespace epochsentry::ffi

void EpochsentryLevels::begin() {
  start_ = out_.size();
  count_ = 0;
  text_size_at_ = 0;
  again_.reset();
  replaced_ = spoilt_ = false;
  epochsentry::wire::put_u32(room(4), 0);
}

std::uint8_t* EpochsentryLevels::grow(std::size_t size) {
  if (start_ != 0) {
    epochsentry::wire::Writer next;
    const std::size_t put = out_.size() - start_;
    const std::size_t doubled = 2 * out_.capacity();
    next.reserve(doubled > put + size ? doubled : put + size);
    next.bytes({reinterpret_cast<const char*>(out_.data() + start_), put});
    if (text_size_at_ != 0) text_size_at_ -= start_;
    full_.push_back(std::move(out_));
    out_ = std::move(next);
    start_ = 0;
  }
  return out_.extend(size);
}

// Each call writes one record. Only memory running out can throw here, which spoils the
// level rather than unwinding into the host.
void EpochsentryLevels::group(std::uint32_t handle, std::uint8_t delimiter, std::uint32_t stream,
                              std::uint8_t empty) noexcept try {
  text_size_at_ = 0;
  ++count_;
  std::uint8_t* at = room(11);
  at[0] = static_cast<std::uint8_t>(epochsentry::wire::InputTag::Group);
  epochsentry::wire::put_u32(at + 1, handle);
  at[5] = delimiter;
  epochsentry::wire::put_u32(at + 6, stream);
  at[10] = empty;
} catch (...) {
  spoilt_ = true;
}

void EpochsentryLevels::punct(std::uint32_t handle, std::uint32_t ch, std::uint8_t spacing) noexcept
    try {
  text_size_at_ = 0;
  ++count_;
  std::uint8_t* at = room(10);
  at[0] = static_cast<std::uint8_t>(epochsentry::wire::InputTag::Punct);
  epochsentry::wire::put_u32(at + 1, handle);
  epochsentry::wire::put_u32(at + 5, ch);
  at[9] = spacing;
} catch (...) {
  spoilt_ = true;
}

void EpochsentryLevels::token(std::uint8_t tag, std::uint32_t handle,
                              std::string_view text) noexcept try {
  ++count_;
  if (text.size() > UINT32_MAX) {
    spoilt_ = true;
    return;
  }
  // tag, handle, the text's size so far, and its first piece
  std::uint8_t* at = room(9 + text.size());
  at[0] = tag;
  epochsentry::wire::put_u32(at + 1, handle);
  epochsentry::wire::put_u32(at + 5, static_cast<std::uint32_t>(text.size()));
  if (!text.empty()) std::memcpy(at + 9, text.data(), text.size());
  text_size_at_ = out_.size() - text.size() - 4;
} catch (...) {
  spoilt_ = true;
}

void EpochsentryLevels::text(std::string_view piece) noexcept try {
  if (text_size_at_ == 0) {
    spoilt_ = true;
    return;
  }
  if (piece.empty()) return;
  std::memcpy(room(piece.size()), piece.data(), piece.size());
  // After `room`, which may have moved the level and its token's size with it.
  const std::uint64_t size =
      std::uint64_t{epochsentry::wire::get_u32(out_.data() + text_size_at_)} + piece.size();
  if (size > UINT32_MAX) spoilt_ = true;
  out_.patch_u32(text_size_at_, static_cast<std::uint32_t>(size));
} catch (...) {
  spoilt_ = true;
}

void EpochsentryLevels::replace(const std::uint8_t* data, std::size_t size) noexcept try {
  out_.truncate(start_);
  text_size_at_ = 0;
  if (size != 0) std::memcpy(room(size), data, size);
  replaced_ = true;
} catch (...) {
  spoilt_ = true;
}

epochsentry::wire::Reader EpochsentryLevels::finish() {
  if (again_) {
    // A level handed over again stands alone: nothing else may come with it.
    out_.truncate(start_);
    if (count_ != 0 || replaced_ || *again_ >= level_count_) spoilt_ = true;
  }
  if (spoilt_ || (!replaced_ && count_ > UINT32_MAX)) {
    out_.truncate(start_);
    return {nullptr, 0};
  }
  if (!again_) {
    if (!replaced_) out_.patch_u32(start_, static_cast<std::uint32_t>(count_));
    keep({out_.data() + start_, out_.size() - start_});
  }
  const Range read = level(again_.value_or(level_count_ - 1));
  return {read.data, read.size};
}

void EpochsentryLevels::keep(Range level) {
  if (level_count_ < FIRST_LEVELS) {
    first_levels_[level_count_] = level;
  } else {
    // An invocation that fetches more levels, as `nested` does one for each group it walks
    // into, fetches many more: room for twice as many at once, where growing from one moved
    // them at each step.
    if (more_levels_.empty()) more_levels_.reserve(2 * FIRST_LEVELS);
    more_levels_.push_back(level);
  }
  ++level_count_;
}

EpochsentryLevels::Range EpochsentryLevels::level(std::size_t index) const {
  return index < FIRST_LEVELS ? first_levels_[index] : more_levels_[index - FIRST_LEVELS];
}

void EpochsentryPrinted::put(std::string_view text) noexcept try {
  if (given_) spoilt_ = true;
  given_ = true;
  if (!spoilt_) text_ = epochsentry::String(text);
} catch (...) {
  spoilt_ = true;
}

std::optional<epochsentry::String> EpochsentryPrinted::take() && {
  if (!given_ || spoilt_) return std::nullopt;
  return std::move(text_);
}

extern "C" void epochsentry_put_group(EpochsentryLevels* levels, std::uint32_t handle,
                                      std::uint8_t delimiter, std::uint32_t stream,
                                      std::uint8_t empty) noexcept {
  levels->group(handle, delimiter, stream, empty);
}

extern "C" void epochsentry_put_punct(EpochsentryLevels* levels, std::uint32_t handle,
                                      std::uint32_t ch, std::uint8_t spacing) noexcept {
  levels->punct(handle, ch, spacing);
}

extern "C" void epochsentry_put_token(EpochsentryLevels* levels, std::uint8_t tag,
                                      std::uint32_t handle, const char* text,
                                      std::size_t size) noexcept {
  levels->token(tag, handle, {text, size});
}

extern "C" void epochsentry_put_text(EpochsentryLevels* levels, const char* text,
                                     std::size_t size) noexcept {
  levels->text({text, size});
}

extern "C" void epochsentry_put_level_again(EpochsentryLevels* levels,
                                            std::uint32_t level) noexcept {
  levels->again(level);
}

extern "C" void epochsentry_put_printed(EpochsentryPrinted* printed, const char* text,
                                        std::size_t size) noexcept {
  printed->put({text, size});
}

extern "C" void epochsentry_expand(std::uint8_t macro, std::uint32_t args, std::uint8_t args_empty,
                                   std::uint32_t item, std::uint8_t item_empty,
                                   const EpochsentryHost* host,
                                   EpochsentryOutput* output) noexcept {
  epochsentry::ffi::run(*host, {macro, args, args_empty, item, item_empty},
                        epochsentry::entry::expand, *output);
}

extern "C" void epochsentry_release(EpochsentryOutput* output) noexcept {
  std::launder(reinterpret_cast<epochsentry::wire::Writer*>(output->storage))->~Writer();
}
