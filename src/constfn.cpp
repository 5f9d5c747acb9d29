#include "constfn.hpp"

#include <optional>
#include <utility>

#include "iter.hpp"

namespace epochsentry::constfn {

using proc_macro::Ident;
using proc_macro::Span;
using proc_macro::TokenStream;
using proc_macro::TokenTree;

namespace {

// The qualifiers met since the last token that went to the output, held back until it
// is known whether `fn` follows them.
class Pending {
 public:
  QualifierRank rank() const { return rank_; }

  void join(TokenTree tree, QualifierRank rank) {
    trees_.push_back(std::move(tree));
    rank_ = rank;
  }

  void flush_into(TokenStream& out) {
    for (TokenTree& tree : trees_) out.push(std::move(tree));
    trees_.clear();
    rank_ = QualifierRank::None;
  }

 private:
  Sequence<TokenTree> trees_;
  QualifierRank rank_ = QualifierRank::None;
};

// Any literal right after `extern` is taken as its ABI; the compiler judges its kind.
QualifierRank rank_of(const TokenTree& tree, QualifierRank current) {
  if (const Ident* ident = tree.ident()) return from_ident(*ident);
  if (tree.literal() != nullptr && current == QualifierRank::Extern) return QualifierRank::Abi;
  return QualifierRank::None;
}

}  // namespace

QualifierRank from_ident(const Ident& ident) {
  const std::string_view text = ident.text();
  if (text == "async") return QualifierRank::Async;
  if (text == "unsafe") return QualifierRank::Unsafe;
  if (text == "extern") return QualifierRank::Extern;
  return QualifierRank::None;
}

Result<TokenStream> insert_const(TokenStream&& item, Span const_span) {
  Cursor cursor(std::move(item));
  TokenStream out;
  Pending pending;
  while (std::optional<TokenTree> tree = cursor.next()) {
    if (tree->is_ident("fn")) {
      out.push(Ident("const", const_span));
      pending.flush_into(out);
      out.push(std::move(*tree));
      out.extend_from(cursor);
      return out;
    }
    const QualifierRank rank = rank_of(*tree, pending.rank());
    if (rank > pending.rank()) {
      pending.join(std::move(*tree), rank);
      continue;
    }
    pending.flush_into(out);
    out.push(std::move(*tree));
  }
  return Error::at(const_span, "only allowed on a fn item");
}

}  // namespace epochsentry::constfn
