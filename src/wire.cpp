#include "wire.hpp"

#include <cstdlib>
#include <cstring>

namespace epochsentry::wire {

using proc_macro::Delimiter;
using proc_macro::Foreign;
using proc_macro::Group;
using proc_macro::Ident;
using proc_macro::Literal;
using proc_macro::Origin;
using proc_macro::Punct;
using proc_macro::Source;
using proc_macro::Span;
using proc_macro::TokenStream;
using proc_macro::TokenTree;

void Writer::u32(std::uint32_t value) { put_u32(extend(4), value); }

void Writer::patch_u32(std::size_t at, std::uint32_t value) { put_u32(room_.data() + at, value); }

void Writer::bytes(std::string_view text) {
  if (!text.empty()) std::memcpy(extend(text.size()), text.data(), text.size());
}

// A level or an output starts with room for a few hundred bytes, which most fill.
void Writer::reserve(std::size_t size) { room_.reserve(size < 256 ? 256 : size); }

namespace {

// The length of a token's text, as the wire counts it.
std::uint32_t text_size(std::string_view text) {
  if (text.size() > UINT32_MAX) proc_macro::internal_error("a token text too long for the wire");
  return static_cast<std::uint32_t>(text.size());
}

}  // namespace

void Writer::text(std::string_view text) {
  u32(text_size(text));
  bytes(text);
}

std::optional<std::uint8_t> Reader::u8() {
  if (remaining() < 1) return std::nullopt;
  return data_[pos_++];
}

const std::uint8_t* Reader::take(std::size_t size) {
  if (remaining() < size) return nullptr;
  const std::uint8_t* at = data_ + pos_;
  pos_ += size;
  return at;
}

std::optional<std::uint32_t> Reader::u32() {
  const std::uint8_t* at = take(4);
  if (at == nullptr) return std::nullopt;
  return get_u32(at);
}

std::optional<std::string_view> Reader::text() {
  const std::optional<std::uint32_t> size = u32();
  if (!size || *size > remaining()) return std::nullopt;
  std::string_view text(reinterpret_cast<const char*>(data_ + pos_), *size);
  pos_ += *size;
  return text;
}

std::optional<Delimiter> Reader::delimiter() {
  const std::optional<std::uint8_t> value = u8();
  if (!value || *value > static_cast<std::uint8_t>(Delimiter::None)) return std::nullopt;
  return static_cast<Delimiter>(*value);
}

std::optional<proc_macro::Spacing> Reader::spacing() {
  const std::optional<std::uint8_t> value = u8();
  if (!value || *value > static_cast<std::uint8_t>(proc_macro::Spacing::Joint)) {
    return std::nullopt;
  }
  return static_cast<proc_macro::Spacing>(*value);
}

namespace {

// The bytes an identifier the core makes may hold after its first, by the token model's
// rule, looked up where a call for each byte would cost more than the test.
struct IdentBytes {
  bool continues[256];
};

constexpr IdentBytes ident_bytes() {
  IdentBytes bytes{};
  for (int byte = 0; byte < 256; ++byte) {
    bytes.continues[byte] = proc_macro::is_ident_continue(static_cast<char>(byte));
  }
  return bytes;
}

constexpr IdentBytes IDENT_BYTES = ident_bytes();

}  // namespace

bool is_plain_ident(std::string_view text) {
  if (text.empty() || !proc_macro::is_ident_start(text[0])) return false;
  for (char c : text) {
    if (!IDENT_BYTES.continues[static_cast<unsigned char>(c)]) return false;
  }
  return true;
}

bool is_punct_char(std::uint32_t ch) {
  return ch < 0x80 && proc_macro::is_punct_char(static_cast<char>(ch));
}

namespace {

class OutputWriter {
 public:
  enum class Mode : std::uint8_t {
    // Each of the compiler's trees and streams is expected to go back once, as itself:
    // the handles are marked as they go, and one that goes again is only noted
    // (`repeated()`), for the output to be written again as copies.
    Moves,
    // Each occurrence of a handle in a record of its own, all but the last made copies.
    Copies
  };

  // Room for the output of a macro on a small item, so that it is allocated once.
  OutputWriter(const Source& source, Mode mode) : source_(source), mode_(mode) {
    out_.reserve(256);
  }

  // Texts side by side go as one, so that the compiler lexes them in one go. The whole
  // output's count carries its streams flag.
  void stream(const TokenStream& stream, bool output = false) {
    const std::size_t count_at = out_.size();
    out_.u32(0);
    // A stream that is one foreign stream alone, as a group's or an unread input is, goes
    // back as that stream without being spilt into a sequence first, which allocates.
    if (const Foreign* foreign = stream.lone_foreign()) {
      this->foreign(*foreign);
      out_.patch_u32(count_at, output ? 2 + names_streams_ : 1);
      return;
    }
    std::size_t count = 0;
    const Sequence<TokenStream::Piece>& pieces = stream.pieces();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (pieces[i].tree() != nullptr) {
        i += run(pieces, i) - 1;
      } else if (const Foreign* foreign = pieces[i].foreign()) {
        this->foreign(*foreign);
      } else {
        std::size_t end = i + 1;
        while (end < pieces.size() && pieces[end].text() != nullptr) ++end;
        texts(pieces.data() + i, pieces.data() + end);
        i = end - 1;
      }
      ++count;
    }
    if (count > (output ? UINT32_MAX / 2 : UINT32_MAX)) {
      proc_macro::internal_error("a stream too long for the wire");
    }
    out_.patch_u32(count_at,
                   static_cast<std::uint32_t>(output ? count * 2 + names_streams_ : count));
  }

  bool repeated() const { return repeated_; }

  Writer take() && {
    if (mode_ == Mode::Copies) make_copies();
    return std::move(out_);
  }

 private:
  // A record that names one of the compiler's handles, where its tag was written.
  struct Named {
    OutputTag copy;
    std::uint32_t handle;
    std::size_t tag_at;
  };

  // By kind, by handle and by where they stand, for `qsort`: the C library's sort, which
  // the unit takes without the standard algorithms' header.
  static int order(const void* left, const void* right) {
    const Named& a = *static_cast<const Named*>(left);
    const Named& b = *static_cast<const Named*>(right);
    if (a.copy != b.copy) return a.copy < b.copy ? -1 : 1;
    if (a.handle != b.handle) return a.handle < b.handle ? -1 : 1;
    return a.tag_at < b.tag_at ? -1 : a.tag_at > b.tag_at ? 1 : 0;
  }

  // Handles up to this many are marked in a byte each; the compiler side numbers them from
  // 0 or 1 as it hands them over, so the marks take a byte for each tree or stream it
  // holds. A larger handle is taken for a repeat, which the copies' sort handles at any
  // size.
  static constexpr std::uint32_t MARKED_HANDLES = 1U << 24;

  // The handles of one kind that went back. Those of a small item are bits of `few`, so
  // that most outputs mark theirs in a few instructions and allocate nothing.
  struct Marks {
    std::uint64_t few = 0;
    Buffer more;  // a byte for each handle, once one is past `few`
  };

  // Marks `count` handles from `first` on as gone back, noting whether one had gone
  // already.
  void mark(Marks& marks, std::uint32_t first, std::size_t count) {
    const std::size_t end = std::size_t{first} + count;
    if (end > MARKED_HANDLES) {
      repeated_ = true;
      return;
    }
    if (marks.more.size() == 0 && end < 64) {
      const std::uint64_t bits = ((std::uint64_t{1} << count) - 1) << first;
      if ((marks.few & bits) != 0) repeated_ = true;
      marks.few |= bits;
      return;
    }
    if (marks.more.size() < end) grow(marks, end);
    std::uint8_t* at = marks.more.data() + first;
    if (std::memchr(at, 1, count) != nullptr) repeated_ = true;
    std::memset(at, 1, count);
  }

  // Room in `more` for handles below `end`, with the bits of `few` moved in.
  static void grow(Marks& marks, std::size_t end) {
    const std::size_t marked = marks.more.size();
    std::size_t size = 2 * marked < 128 ? 128 : 2 * marked;
    if (size < end) size = end;
    std::memset(marks.more.extend(size - marked), 0, size - marked);
    for (std::size_t handle = 0; marked == 0 && handle < 64; ++handle) {
      marks.more.data()[handle] = static_cast<std::uint8_t>((marks.few >> handle) & 1);
    }
  }

  // A record of the compiler's tree or stream `handle`, as itself; `copy` is its tag
  // should the handle go back again later.
  void original(OutputTag tag, OutputTag copy, std::uint32_t handle) {
    if (mode_ == Mode::Moves) {
      mark(copy == OutputTag::CopiedTree ? marked_trees_ : marked_streams_, handle, 1);
    } else {
      named_.push_back({copy, handle, out_.size()});
    }
    this->tag(tag);
    out_.u32(handle);
  }

  // Every record of a handle named again later becomes a copy: sorted by handle, and by
  // where they stand for the same handle, each but the last of a handle's records.
  void make_copies() {
    std::qsort(named_.data(), named_.size(), sizeof(Named), order);
    for (std::size_t i = 0; i + 1 < named_.size(); ++i) {
      const Named& next = named_[i + 1];
      if (named_[i].copy == next.copy && named_[i].handle == next.handle) {
        out_.patch_u8(named_[i].tag_at, static_cast<std::uint8_t>(named_[i].copy));
      }
    }
  }

  // One text item: the texts of the pieces from `begin` to `end`, a space apart.
  void texts(const TokenStream::Piece* begin, const TokenStream::Piece* end) {
    tag(OutputTag::Text);
    const std::size_t size_at = out_.size();
    out_.u32(0);
    for (const TokenStream::Piece* piece = begin; piece != end; ++piece) {
      if (piece != begin) out_.u8(' ');
      out_.bytes(piece->text()->source);
    }
    const std::size_t size = out_.size() - size_at - 4;
    if (size > UINT32_MAX) proc_macro::internal_error("a text too long for the wire");
    out_.patch_u32(size_at, static_cast<std::uint32_t>(size));
  }

  // Writes the tree at `first`, with the compiler's trees that follow it in the order they
  // were handed over as one run; returns how many pieces it wrote.
  std::size_t run(const Sequence<TokenStream::Piece>& pieces, std::size_t first) {
    const Origin origin = pieces[first].tree()->origin();
    std::size_t end = first + 1;
    while (mode_ == Mode::Moves && origin != 0 && end < pieces.size() &&
           pieces[end].tree() != nullptr &&
           pieces[end].tree()->origin() == origin + (end - first)) {
      ++end;
    }
    if (end - first == 1) {
      tree(*pieces[first].tree());
      return 1;
    }
    mark(marked_trees_, origin, end - first);
    tag(OutputTag::OriginalTrees);
    out_.u32(origin);
    out_.u32(static_cast<std::uint32_t>(end - first));
    return end - first;
  }

  void foreign(const Foreign& foreign) {
    if (foreign.source != &source_) {
      proc_macro::internal_error("a stream from another token source reached the compiler");
    }
    names_streams_ = true;
    original(OutputTag::OriginalStream, OutputTag::CopiedStream, foreign.handle);
  }

  void tree(const TokenTree& tree) {
    if (tree.origin() != 0) {
      return original(OutputTag::OriginalTree, OutputTag::CopiedTree, tree.origin());
    }
    switch (tree.kind()) {
      case TokenTree::Kind::Group: return made(*tree.group());
      case TokenTree::Kind::Ident: return made(*tree.ident());
      case TokenTree::Kind::Punct: return made(*tree.punct());
      case TokenTree::Kind::Literal: return made(*tree.literal());
    }
  }

  void made(const Group& group) {
    tag(OutputTag::Group);
    out_.u8(static_cast<std::uint8_t>(group.delimiter()));
    out_.u32(group.span().id);
    stream(group.stream());
  }

  void made(const Ident& ident) {
    if (!is_plain_ident(ident.text())) {
      proc_macro::internal_error("the compiler cannot make the identifier `" +
                                 String(ident.text()) + "`");
    }
    token(OutputTag::Ident, ident.text(), ident.span());
  }

  void made(const Punct& punct) {
    const auto ch = static_cast<unsigned char>(punct.as_char());
    if (!is_punct_char(ch)) {
      proc_macro::internal_error("the compiler cannot make the punctuation character " +
                                 String::decimal(ch));
    }
    tag(OutputTag::Punct);
    out_.u32(ch);
    out_.u8(static_cast<std::uint8_t>(punct.spacing()));
    out_.u32(punct.span().id);
  }

  void made(const Literal& literal) {
    if (!literal.string_value()) {
      proc_macro::internal_error("a literal made here is not a string literal: " +
                                 String(literal.text()));
    }
    token(OutputTag::String, *literal.string_value(), literal.span());
  }

  // A record of a tag, a text and a span, written into room taken once.
  void token(OutputTag tag, std::string_view text, Span span) {
    const std::uint32_t size = text_size(text);
    std::uint8_t* at = out_.extend(9 + text.size());
    at[0] = static_cast<std::uint8_t>(tag);
    put_u32(at + 1, size);
    if (!text.empty()) std::memcpy(at + 5, text.data(), text.size());
    put_u32(at + 5 + text.size(), span.id);
  }

  void tag(OutputTag tag) { out_.u8(static_cast<std::uint8_t>(tag)); }

  const Source& source_;
  const Mode mode_;
  Writer out_;
  // Moves: the handles gone back, by kind. Copies: every record of a handle.
  Marks marked_trees_;
  Marks marked_streams_;
  Sequence<Named> named_;
  bool repeated_ = false;
  bool names_streams_ = false;
};

// The smallest encoded tree: tag, handle, and a text length or a punct's fields.
constexpr std::size_t MIN_TREE_SIZE = 9;

// Whether the fields of a punctuation at `at`, which are there, are one: char:u32 spacing:u8,
// the char ASCII.
inline bool is_punct_record(const std::uint8_t* at) {
  return get_u32(at) < 0x80 && at[4] <= static_cast<std::uint8_t>(proc_macro::Spacing::Joint);
}

// The fields of a group at `at`, which are there: delimiter:u8 stream:u32 empty:u8.
bool read_group(const std::uint8_t* at, Span span, const Source& source,
                Sequence<TokenTree>& trees) {
  if (at[0] > static_cast<std::uint8_t>(Delimiter::None) ||
      at[5] > static_cast<std::uint8_t>(Emptiness::Unknown)) {
    return false;
  }
  const Foreign inner = foreign(source, get_u32(at + 1), static_cast<Emptiness>(at[5]));
  trees.emplace_back(
      Group(static_cast<Delimiter>(at[0]), TokenStream::foreign(inner), span, span.id));
  return true;
}

// The trees to make room for: a corrupt count must not turn into a huge allocation.
std::size_t room_for(std::uint32_t count, const Reader& reader) {
  const std::size_t fit = reader.remaining() / MIN_TREE_SIZE;
  return count < fit ? count : fit;
}

}  // namespace

// Every tree of every level comes through here, so the records are read in one loop, each
// checked against what is left once for its fixed fields and once for its text, and each
// tree built in place: at -Og every small call and every move of a tree stays a call. A
// group, with more fields to check and fewer of its kind, is read by a call of its own.
bool read_trees(Reader reader, const Source& source, Sequence<TokenTree>& trees) {
  const std::uint8_t* const head = reader.take(4);
  if (head == nullptr) return false;
  const std::uint32_t count = get_u32(head);
  trees.reserve(trees.size() + room_for(count, reader));
  const std::uint8_t* const data = reader.rest();
  const std::size_t size = reader.remaining();
  std::size_t pos = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    // tag:u8 handle:u32, then the tag's fixed fields, `FIELDS[tag]` bytes: for a token, the
    // size of the text that follows
    static constexpr std::size_t FIELDS[] = {6, 4, 5, 4};
    if (size - pos < 5 || data[pos] > static_cast<std::uint8_t>(InputTag::Literal)) {
      return false;
    }
    const auto tag = static_cast<InputTag>(data[pos]);
    const Span span{get_u32(data + pos + 1)};
    const std::uint8_t* at = data + pos + 5;
    pos += 5 + FIELDS[data[pos]];
    if (span.id == 0 || pos > size) return false;
    switch (tag) {
      case InputTag::Group:
        if (!read_group(at, span, source, trees)) return false;
        break;
      case InputTag::Punct:
        if (!is_punct_record(at)) return false;
        trees.emplace_back(Punct(static_cast<char>(at[0]), static_cast<proc_macro::Spacing>(at[4]),
                                 span, span.id));
        break;
      case InputTag::Ident:
      case InputTag::Literal: {
        // text, never empty
        const std::uint32_t text_size = get_u32(at);
        if (text_size == 0 || text_size > size - pos) return false;
        const std::string_view text(reinterpret_cast<const char*>(data + pos), text_size);
        pos += text_size;
        if (tag == InputTag::Ident) {
          trees.emplace_back(Ident(text, span, span.id));
        } else {
          trees.emplace_back(Literal(text, span, span.id));
        }
        break;
      }
    }
  }
  return pos == size;
}

Writer write_output(const TokenStream& stream, const Source& source) {
  OutputWriter moves(source, OutputWriter::Mode::Moves);
  moves.stream(stream, true);
  if (!moves.repeated()) return std::move(moves).take();
  OutputWriter copies(source, OutputWriter::Mode::Copies);
  copies.stream(stream, true);
  return std::move(copies).take();
}

}  // namespace epochsentry::wire
