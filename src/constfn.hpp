// Making a function item `const`: the keyword goes in front of the qualifiers that stand
// directly before the item's first top-level `fn`.
#pragma once

#include <cstdint>

#include "proc_macro.hpp"
#include "result.hpp"

namespace epochsentry {

// The rank of a function qualifier. Qualifiers are held back only while their ranks
// strictly rise, which is the order the language allows them in.
enum class QualifierRank : std::uint8_t { None, Async, Unsafe, Extern, Abi };

namespace constfn {

// The rank an identifier has as a qualifier; never `Abi`, which only a literal after
// `extern` has. A raw identifier (`r#async`) is no qualifier.
QualifierRank from_ident(const proc_macro::Ident& ident);

// The item with `const` (spanned at `const_span`) inserted before the qualifiers of its
// first top-level `fn`, invisible groups dissolved at the top level; an error at
// `const_span` when the item has no such `fn`.
Result<proc_macro::TokenStream> insert_const(proc_macro::TokenStream&& item,
                                             proc_macro::Span const_span);

}  // namespace constfn
}  // namespace epochsentry
