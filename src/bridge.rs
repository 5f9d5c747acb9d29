//! The compiler side of the token bridge: runs a macro in the C++ core, hands it the
//! compiler's streams one level at a time as it asks for them, or the text the compiler
//! prints for one it has not read, and builds the stream it returns. The calling convention is the one of `src/abi.hpp` and the output's byte format
//! the one tabled in `src/wire.hpp`; the values that cross are those of the C++ enums,
//! which build.rs writes out as the `wire` module. Everything unsafe is in `host`; the rest
//! decodes with bounds checks and never trusts what it reads.
//!
//! Proc-macro crates are built unoptimised, and every call into the compiler's
//! `proc_macro` server crosses its own bridge, so this side does as little as it can: each
//! tree is handed over in one call into the core, which writes and checks the bytes, its
//! text as the compiler displays it; a stream or tree goes back by a move, cloned only
//! where the core names it more than once, and trees sent back side by side in one piece; the tokens the core makes at the call
//! site come as source text, one parse.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::fmt;
use std::mem::{self, ManuallyDrop};
use std::str::FromStr;

/// Returns the reader's first fault, if a read failed: one comparison where a `Result`
/// checked with `?` is two calls unoptimised.
macro_rules! checked {
    ($reader:expr) => {
        if $reader.failed() {
            return Err($reader.fault());
        }
    };
}

/// `?` on a `Result<_, String>` in the decoding of every record, as a match, which
/// unoptimised spares the calls of `?`'s machinery.
macro_rules! ok_or_return {
    ($result:expr) => {
        match $result {
            Ok(value) => value,
            Err(why) => return Err(why),
        }
    };
}

/// The C++ enums whose values cross the bridge, as build.rs writes them from their
/// declarations. Each gets both directions; this side uses the ones it needs.
#[allow(dead_code)]
mod wire {
    include!(concat!(env!("OUT_DIR"), "/wire_tables.rs"));
}

use wire::{Emptiness, InputTag, OutputTag, Status};

/// The stream handles of the two inputs. A group's stream has the group's tree handle plus
/// one, so that it is found with the group, without a vector of its own.
const ARGS: u32 = 0;
const ITEM: u32 = 1;

/// The most trees handed over in one invocation. Tree handles count them from 1, and a
/// group's stream handle is one more, so below this many both fit the wire's u32: one
/// comparison a tree, where a checked conversion of each handle costs calls.
const MAX_TREES: usize = 0xffff_ff00;

/// Whether the core asks if a macro's arguments are empty before it reads them, as the
/// core's list (src/macros.def) says.
pub enum Arguments {
    /// Said with the call: one question to the compiler, where the core's question would
    /// be a callback into the bridge besides.
    Asked,
    /// Asked of the bridge, if at all, where the core needs to know.
    Read,
}

/// Runs the macro with the index `registered` in the core's list (src/macros.def), the
/// value of its `entry::Macro`. `cfg` passes its input as `args` and an empty `item`. A
/// failure inside the core ends the invocation with a panic, which the compiler reports as
/// an error of the macro.
pub fn expand(
    registered: u8,
    arguments: Arguments,
    args: TokenStream,
    item: TokenStream,
) -> TokenStream {
    let args_empty = match arguments {
        Arguments::Asked if args.is_empty() => Emptiness::Empty,
        Arguments::Asked => Emptiness::Full,
        Arguments::Read => Emptiness::Unknown,
    };
    // Room for the trees of a small invocation, made once rather than grown from nothing,
    // which unoptimised costs a reallocation at every doubling.
    let mut context = Context {
        trees: Vec::with_capacity(16),
        inputs: [Stream::unread(args), Stream::unread(item)],
        levels: 0,
        names_streams: true,
        fault: None,
    };
    // Filled in by the core, which keeps its bytes until the output is dropped: after the
    // decoding, or as a panic of it unwinds.
    let mut output = host::Output::UNFILLED;
    host::expand(
        registered,
        ARGS,
        args_empty,
        ITEM,
        &mut context,
        &mut output,
    );
    let why = match Status::from_u8(output.status()) {
        Some(Status::Ok) => match context.decode(output.bytes()) {
            Ok(stream) => return stream,
            Err(why) => message("malformed output: ", &why, ""),
        },
        Some(Status::Failed) | None => String::from_utf8_lossy(output.bytes()).into_owned(),
    };
    match context.fault {
        Some(fault) => internal_error(&message(&why, &message(" (", &fault, ")"), "")),
        None => internal_error(&why),
    }
}

fn internal_error(why: &str) -> ! {
    panic!("epochsentry: internal error: {}", why)
}

/// What one invocation has handed to the core, on the stack of that invocation.
struct Context {
    /// Every tree handed over: tree handle and span id `n` name `trees[n - 1]`, and a
    /// group's stream handle `n + 1` the stream kept with it.
    trees: Vec<Handed>,
    /// The streams with the handles `ARGS` and `ITEM`.
    inputs: [Stream; 2],
    /// How many levels were handed over.
    levels: u32,
    /// Whether the output names any stream, as it says: where it names none, a group that
    /// goes back takes its stream with it, without a clone kept for a later record.
    names_streams: bool,
    /// Why a fetch failed, for the message of the failure it causes.
    fault: Option<String>,
}

/// A tree handed over, by kind, until it goes back; then its span, kept for the tokens made
/// with it, and a group's stream. The span is asked of the few trees that go back, not of
/// every tree handed over. Nothing here is dropped one by one: only a group and a stream
/// hold a handle of the compiler's, and one that stays is left to the compiler, which frees
/// every handle of an invocation when it ends, as the trees are dropped no sooner; so the
/// trees go without a loop over them.
enum Handed {
    Group(ManuallyDrop<Group>, Stream),
    Ident(Ident),
    Punct(Punct),
    Literal(Literal),
    Gone(Span),
    GoneGroup(Span, Stream),
}

impl Handed {
    /// Inlined into `take`, where every tree that goes back asks it.
    #[inline(always)]
    fn span(&self) -> Span {
        match self {
            Handed::Group(group, _) => group.span(),
            Handed::Ident(ident) => ident.span(),
            Handed::Punct(punct) => punct.span(),
            Handed::Literal(literal) => literal.span(),
            Handed::Gone(span) | Handed::GoneGroup(span, _) => *span,
        }
    }

    /// A clone of the tree; nothing once it went back.
    fn copy(&self) -> Option<TokenTree> {
        Some(match self {
            Handed::Group(group, _) => TokenTree::Group(Group::clone(group)),
            Handed::Ident(ident) => TokenTree::Ident(ident.clone()),
            Handed::Punct(punct) => TokenTree::Punct(punct.clone()),
            Handed::Literal(literal) => TokenTree::Literal(literal.clone()),
            Handed::Gone(_) | Handed::GoneGroup(..) => return None,
        })
    }

    /// The tree, to go back, leaving its span; nothing once it went back. A group's stream,
    /// if not asked for yet, stays as one of its own where the output `names_streams`: it
    /// may be named after the group is gone.
    fn take(&mut self, names_streams: bool) -> Option<TokenTree> {
        let span = match *self {
            Handed::Gone(_) | Handed::GoneGroup(..) => return None,
            _ => self.span(),
        };
        Some(match mem::replace(self, Handed::Gone(span)) {
            Handed::Group(group, stream) => {
                let stream = match stream {
                    Stream::InGroup if names_streams => Stream::unread(group.stream()),
                    Stream::InGroup => Stream::Taken,
                    stream => stream,
                };
                *self = Handed::GoneGroup(span, stream);
                TokenTree::Group(ManuallyDrop::into_inner(group))
            }
            Handed::Ident(ident) => TokenTree::Ident(ident),
            Handed::Punct(punct) => TokenTree::Punct(punct),
            Handed::Literal(literal) => TokenTree::Literal(literal),
            Handed::Gone(_) | Handed::GoneGroup(..) => return None,
        })
    }
}

enum Stream {
    /// Still only the compiler's; it goes back whole or is read, or is left to the
    /// compiler with the invocation's other handles (see `Handed`).
    Unread(ManuallyDrop<TokenStream>),
    /// The stream of the group it is kept with, not asked for yet: a group whose stream
    /// the core never reads, nor asks whether it is empty, costs no call for it.
    InGroup,
    /// Read: its trees were handed over as the level with that number.
    Read { level: u32, empty: bool },
    /// Sent back whole, or being read.
    Taken,
}

impl Stream {
    // This constructor and the few small functions below marked so are inlined where they
    // are called, which unoptimised spares a call each time.
    #[inline(always)]
    fn unread(stream: TokenStream) -> Stream {
        Stream::Unread(ManuallyDrop::new(stream))
    }
}

impl Context {
    /// Hands the top-level trees of stream `handle` to the core's `levels`, or says why it
    /// cannot, keeping the reason for the failure it causes. A stream read before is not
    /// read again: it is handed over as the level it was, and its trees keep their handles.
    /// The stream is looked up once, and marked read as it is taken; an empty one is looked
    /// up again to say so.
    fn fetch(&mut self, handle: u32, levels: &mut host::Levels) -> bool {
        let level = self.levels;
        let slot = match self.stream(handle) {
            Some(slot) => slot,
            None => return self.failed(no_handle("stream", handle)),
        };
        let read = Stream::Read {
            level,
            empty: false,
        };
        let stream = match mem::replace(slot, read) {
            Stream::Unread(stream) => ManuallyDrop::into_inner(stream),
            Stream::Read { level, empty } => {
                *slot = Stream::Read { level, empty };
                levels.again(level);
                return true;
            }
            gone => {
                *slot = gone;
                return self.failed(stream_gone(handle));
            }
        };
        let first = self.trees.len();
        // The handle of the tree handed over last, which is how many trees were.
        let mut last = first;
        for tree in stream {
            last += 1;
            if last > MAX_TREES {
                return self.failed(String::from("more than the wire can count"));
            }
            self.hand_over_tree(last as u32, tree, levels);
        }
        if last == first {
            if let Some(slot) = self.stream(handle) {
                *slot = Stream::Read { level, empty: true };
            }
        }
        self.levels += 1;
        true
    }

    /// Keeps why a callback failed, for the message of the failure it causes.
    fn failed(&mut self, why: String) -> bool {
        self.fault = Some(why);
        false
    }

    /// The text the compiler prints for the unread stream `handle`, which stays unread, or
    /// why there is none, kept for the failure it causes.
    fn print(&mut self, handle: u32) -> Option<String> {
        if let Some(Stream::Unread(stream)) = self.stream(handle) {
            return Some(format!("{}", &**stream));
        }
        self.fault = Some(no_handle("unread stream", handle));
        None
    }

    /// Whether stream `handle` is empty, or nothing for one sent back already, the reason
    /// kept for the failure it causes.
    fn is_empty(&mut self, handle: u32) -> Option<bool> {
        match self.stream(handle) {
            Some(&mut Stream::Read { empty, .. }) => Some(empty),
            Some(Stream::Unread(stream)) => Some(stream.is_empty()),
            _ => {
                self.fault = Some(no_handle("stream to ask about", handle));
                None
            }
        }
    }

    /// Stream `handle`, taken out of its group, as a stream of its own, if it is still
    /// there: the group may go back before its stream is asked for.
    fn stream(&mut self, handle: u32) -> Option<&mut Stream> {
        let (group, stream) = match handle {
            ARGS => return Some(&mut self.inputs[0]),
            ITEM => return Some(&mut self.inputs[1]),
            _ => match self.trees.get_mut(handle as usize - 2) {
                Some(Handed::Group(group, stream)) => (group, stream),
                Some(Handed::GoneGroup(_, stream)) => return Some(stream),
                _ => return None,
            },
        };
        if let Stream::InGroup = *stream {
            *stream = Stream::unread(group.stream());
        }
        Some(stream)
    }

    /// Hands over one tree as `handle`, at most `MAX_TREES`, so that a group's stream
    /// handle, one more, fits the wire too. Inlined into the loop over every tree, which
    /// unoptimised spares a call and the moves of its arguments; the tree kept is made in
    /// the push's argument, where a local would be one more move of it.
    #[inline(always)]
    fn hand_over_tree(&mut self, handle: u32, tree: TokenTree, levels: &mut host::Levels) {
        self.trees.push(match tree {
            TokenTree::Group(group) => {
                levels.group(handle, delimiter_code(group.delimiter()), handle + 1);
                Handed::Group(ManuallyDrop::new(group), Stream::InGroup)
            }
            TokenTree::Punct(punct) => {
                let spacing = match punct.spacing() {
                    Spacing::Alone => wire::Spacing::Alone,
                    Spacing::Joint => wire::Spacing::Joint,
                };
                levels.punct(handle, punct.as_char(), spacing);
                Handed::Punct(punct)
            }
            // The token as written is what the compiler's `Display` writes, in a few pieces.
            TokenTree::Ident(ident) => {
                levels.token(InputTag::Ident, handle, &ident);
                Handed::Ident(ident)
            }
            TokenTree::Literal(literal) => {
                levels.token(InputTag::Literal, handle, &literal);
                Handed::Literal(literal)
            }
        });
    }

    /// Builds the stream the core returned. Groups are built from an explicit stack, so
    /// that no buffer can exhaust the thread's stack, and the trees of every open group
    /// wait in one vector. Each record's fields are read, then checked once, before any of
    /// them is used: unoptimised, a check is a comparison, where `?` on a `Result` is a call.
    fn decode(&mut self, bytes: &[u8]) -> Result<TokenStream, String> {
        let mut reader = Reader::new(bytes);
        let mut trees: Vec<TokenTree> = Vec::new();
        let mut open: Vec<(Delimiter, Span, Level)> = Vec::new();
        // The count of the output's items, and in its low bit whether it names streams.
        let head = reader.u32();
        checked!(reader);
        self.names_streams = head & 1 == 1;
        let mut current = Level::new(head >> 1, 0);
        loop {
            let tree = if current.left == 0 {
                let stream = current.finish(&mut trees);
                match open.pop() {
                    Some((delimiter, span, parent)) => {
                        let mut group = Group::new(delimiter, stream);
                        group.set_span(span);
                        current = parent;
                        TokenTree::Group(group)
                    }
                    None if reader.at_end() => return Ok(stream),
                    None => return Err(String::from("bytes follow the output")),
                }
            } else {
                current.left -= 1;
                match self.record(&mut reader, &mut current, &mut trees, &mut open) {
                    Ok(Some(tree)) => tree,
                    Ok(None) => continue,
                    Err(why) => return Err(why),
                }
            };
            if current.left == 0 && current.is_empty(&trees) {
                // The level's one tree becomes its stream in one call, without the vector,
                // which a lone tree would otherwise be allocated for.
                current.stream = Some(TokenStream::from(tree));
            } else {
                trees.push(tree);
            }
        }
    }

    /// Reads the next record of the level `current`: the tree it makes, or nothing for a
    /// stream spliced into the level or a group opened. Called, not inlined into the loop:
    /// an output has a few records, and inlined it cost the crate's compile 10M
    /// instructions more.
    fn record(
        &mut self,
        reader: &mut Reader,
        current: &mut Level,
        trees: &mut Vec<TokenTree>,
        open: &mut Vec<(Delimiter, Span, Level)>,
    ) -> Result<Option<TokenTree>, String> {
        let code = reader.u8();
        let tag = match OutputTag::from_u8(code) {
            Some(tag) => tag,
            None => return Err(unknown("item tag", code)),
        };
        let tree = match tag {
            OutputTag::OriginalTree => {
                let handle = reader.u32();
                checked!(reader);
                ok_or_return!(self.send_back_tree(handle))
            }
            OutputTag::OriginalTrees => {
                let first = reader.u32();
                let count = reader.u32();
                checked!(reader);
                ok_or_return!(self.send_back_trees(first, count, trees));
                return Ok(None);
            }
            OutputTag::OriginalStream => {
                let handle = reader.u32();
                checked!(reader);
                // Taken from its slot, which an unread stream is once.
                let slot = match self.stream(handle) {
                    Some(slot) => slot,
                    None => return Err(no_handle("stream", handle)),
                };
                match mem::replace(slot, Stream::Taken) {
                    Stream::Unread(stream) => {
                        current.splice(trees, ManuallyDrop::into_inner(stream))
                    }
                    taken => {
                        *slot = taken;
                        return Err(stream_gone(handle));
                    }
                }
                return Ok(None);
            }
            OutputTag::CopiedTree => {
                let handle = reader.u32();
                checked!(reader);
                ok_or_return!(self.copy_tree(handle))
            }
            OutputTag::CopiedStream => {
                let handle = reader.u32();
                checked!(reader);
                // A clone of an unread stream that goes back later whole.
                match self.stream(handle) {
                    Some(Stream::Unread(stream)) => {
                        current.splice(trees, TokenStream::clone(stream))
                    }
                    Some(_) => return Err(stream_gone(handle)),
                    None => return Err(no_handle("stream", handle)),
                }
                return Ok(None);
            }
            OutputTag::Text => {
                let text = reader.text();
                checked!(reader);
                match TokenStream::from_str(text) {
                    Ok(stream) => current.splice(trees, stream),
                    Err(_) => return Err(message("the text `", &text, "` does not lex")),
                }
                return Ok(None);
            }
            OutputTag::Group => {
                let code = reader.u8();
                let span = reader.u32();
                let count = reader.u32();
                checked!(reader);
                let delimiter = match wire::Delimiter::from_u8(code) {
                    Some(wire::Delimiter::Parenthesis) => Delimiter::Parenthesis,
                    Some(wire::Delimiter::Brace) => Delimiter::Brace,
                    Some(wire::Delimiter::Bracket) => Delimiter::Bracket,
                    Some(wire::Delimiter::None) => Delimiter::None,
                    None => return Err(unknown("delimiter", code)),
                };
                let span = ok_or_return!(self.span(span));
                let inner = Level::new(count, trees.len());
                open.push((delimiter, span, mem::replace(current, inner)));
                return Ok(None);
            }
            // `Ident::new` and `Punct::new` refuse what the compiler cannot make, which
            // the core never writes; their panic ends the invocation as the macro's.
            OutputTag::Ident => {
                let text = reader.text();
                let span = reader.u32();
                checked!(reader);
                TokenTree::Ident(Ident::new(text, ok_or_return!(self.span(span))))
            }
            OutputTag::Punct => {
                let code = reader.u32();
                let spacing = reader.u8();
                let span = reader.u32();
                checked!(reader);
                let ch = match std::char::from_u32(code) {
                    Some(ch) => ch,
                    None => return Err(String::from("a punctuation code that is no char")),
                };
                let spacing = match wire::Spacing::from_u8(spacing) {
                    Some(wire::Spacing::Alone) => Spacing::Alone,
                    Some(wire::Spacing::Joint) => Spacing::Joint,
                    None => return Err(unknown("spacing", spacing)),
                };
                let mut punct = Punct::new(ch, spacing);
                punct.set_span(ok_or_return!(self.span(span)));
                TokenTree::Punct(punct)
            }
            OutputTag::String => {
                let value = reader.text();
                let span = reader.u32();
                checked!(reader);
                let mut literal = Literal::string(value);
                literal.set_span(ok_or_return!(self.span(span)));
                TokenTree::Literal(literal)
            }
        };
        Ok(Some(tree))
    }

    /// Tree `handle`, taken to go back; handle 0, which names no tree, wraps to an index
    /// past every tree.
    fn send_back_tree(&mut self, handle: u32) -> Result<TokenTree, String> {
        let names_streams = self.names_streams;
        if let Some(handed) = self.trees.get_mut((handle as usize).wrapping_sub(1)) {
            if let Some(tree) = handed.take(names_streams) {
                return Ok(tree);
            }
        }
        Err(no_handle("tree to send back", handle))
    }

    /// A clone of a tree that goes back later as itself.
    fn copy_tree(&self, handle: u32) -> Result<TokenTree, String> {
        if let Some(handed) = self.trees.get((handle as usize).wrapping_sub(1)) {
            if let Some(tree) = handed.copy() {
                return Ok(tree);
            }
        }
        Err(no_handle("tree to copy", handle))
    }

    /// The trees with the handles from `first` on, in order, moved onto `trees`.
    fn send_back_trees(
        &mut self,
        first: u32,
        count: u32,
        trees: &mut Vec<TokenTree>,
    ) -> Result<(), String> {
        let start = (first as usize).wrapping_sub(1);
        let end = start.saturating_add(count as usize);
        if first == 0 || count < 2 || end > self.trees.len() {
            let what = message("no ", &count, " trees from the handle ");
            return Err(message(&what, &first, " to send back"));
        }
        trees.reserve(count as usize);
        let names_streams = self.names_streams;
        for handed in &mut self.trees[start..end] {
            match handed.take(names_streams) {
                Some(tree) => trees.push(tree),
                None => return Err(String::from("a tree to send back was sent back already")),
            }
        }
        Ok(())
    }

    fn span(&self, id: u32) -> Result<Span, String> {
        if id == 0 {
            return Ok(Span::call_site());
        }
        match self.trees.get(id as usize - 1) {
            Some(handed) => Ok(handed.span()),
            None => Err(message("no span has the id ", &id, "")),
        }
    }
}

/// The contents of one group (or of the whole output) while it is being decoded: the
/// stream that spliced streams go into whole, then the trees read since, which are the
/// shared vector's from `first` on. Each extension is a call into the compiler, made only
/// when there is something to add.
struct Level {
    left: u32,
    first: usize,
    stream: Option<TokenStream>,
}

impl Level {
    #[inline(always)]
    fn new(count: u32, first: usize) -> Level {
        Level {
            left: count,
            first,
            stream: None,
        }
    }

    fn splice(&mut self, trees: &mut Vec<TokenTree>, stream: TokenStream) {
        self.add_trees(trees);
        match self.stream {
            Some(ref mut spliced) => spliced.extend(Some(stream)),
            None => self.stream = Some(stream),
        }
    }

    /// Whether nothing was added to the level yet.
    #[inline(always)]
    fn is_empty(&self, trees: &[TokenTree]) -> bool {
        match self.stream {
            Some(_) => false,
            None => trees.len() == self.first,
        }
    }

    fn finish(mut self, trees: &mut Vec<TokenTree>) -> TokenStream {
        self.add_trees(trees);
        match self.stream {
            Some(stream) => stream,
            None => TokenStream::new(),
        }
    }

    /// Moves the trees read since the last splice onto the stream. An empty stream
    /// extended asks the compiler for as much as one collected, and spares a second
    /// instantiation of the compiler's collecting. One tree, the usual run between two
    /// splices, goes as an `Option`, which unoptimised costs a few calls where draining the
    /// vector costs a dozen.
    fn add_trees(&mut self, trees: &mut Vec<TokenTree>) {
        if trees.len() == self.first {
            return;
        }
        let mut stream = match self.stream.take() {
            Some(stream) => stream,
            None => TokenStream::new(),
        };
        if trees.len() == self.first + 1 {
            stream.extend(trees.pop());
        } else {
            stream.extend(trees.drain(self.first..));
        }
        self.stream = Some(stream);
    }
}

/// Reads with bounds checks. Running out of bytes, or a text that is not UTF-8, is a fault
/// that sticks: the read gives a zero or an empty text, and so does every read after it,
/// until `failed` says so and `fault` gives the first fault. Unoptimised, a `Result` for every field would
/// cost a few calls each; this costs one check for each record.
struct Reader<'a> {
    bytes: &'a [u8],
    pos: usize,
    fault: Option<String>,
}

impl<'a> Reader<'a> {
    #[inline(always)]
    fn new(bytes: &'a [u8]) -> Reader<'a> {
        Reader {
            bytes,
            pos: 0,
            fault: None,
        }
    }

    /// Whether `size` more bytes are there; if not, the fault, and nothing more is read.
    #[inline(always)]
    fn has(&mut self, size: usize) -> bool {
        if self.bytes.len() - self.pos >= size {
            return true;
        }
        self.ends_early();
        false
    }

    #[cold]
    #[inline(never)]
    fn ends_early(&mut self) {
        let at = self.pos;
        self.fail(message("the output ends early, at byte ", &at, ""));
    }

    fn fail(&mut self, why: String) {
        if self.fault.is_none() {
            self.fault = Some(why);
        }
        self.pos = self.bytes.len();
    }

    /// Whether a read failed since the reader began. A match, since `is_some` is a call
    /// unoptimised.
    #[inline(always)]
    #[allow(clippy::redundant_pattern_matching)]
    fn failed(&self) -> bool {
        match self.fault {
            Some(_) => true,
            None => false,
        }
    }

    /// The first fault, taken, once `failed` says there is one.
    #[cold]
    #[inline(never)]
    fn fault(&mut self) -> String {
        self.fault.take().unwrap_or_default()
    }

    #[inline(always)]
    fn u8(&mut self) -> u8 {
        if !self.has(1) {
            return 0;
        }
        self.pos += 1;
        self.bytes[self.pos - 1]
    }

    /// Called, not inlined, at each of the many fields that read one: a few instructions
    /// more a field, where a copy at each made the decoder a fifth of the crate's code.
    fn u32(&mut self) -> u32 {
        if !self.has(4) {
            return 0;
        }
        let (b, at) = (self.bytes, self.pos);
        self.pos += 4;
        b[at] as u32 | (b[at + 1] as u32) << 8 | (b[at + 2] as u32) << 16 | (b[at + 3] as u32) << 24
    }

    fn text(&mut self) -> &'a str {
        let size = self.u32() as usize;
        if !self.has(size) {
            return "";
        }
        let at = self.pos;
        self.pos += size;
        match std::str::from_utf8(&self.bytes[at..self.pos]) {
            Ok(text) => text,
            Err(_) => {
                let end = self.pos;
                self.fail(message("a text before byte ", &end, " is not UTF-8"));
                ""
            }
        }
    }

    fn at_end(&self) -> bool {
        self.pos == self.bytes.len()
    }
}

/// A message: one value written between two texts. Every message of the bridge is made
/// here, a value of any kind behind one trait object, since each shape of `format!` and
/// each kind of value it writes is code of its own.
fn message(before: &str, value: &dyn fmt::Display, after: &str) -> String {
    format!("{}{}{}", before, value, after)
}

/// The message for a handle that names nothing of its kind.
fn no_handle(what: &str, handle: u32) -> String {
    message(&message("no ", &what, " has the handle "), &handle, "")
}

/// The message for a stream named again after it was read or went back whole.
fn stream_gone(handle: u32) -> String {
    message("stream ", &handle, " was read or sent back already")
}

/// The message for a byte that is no value of its wire enum.
fn unknown(what: &str, code: u8) -> String {
    message(&message("unknown ", &what, " "), &code, "")
}

#[inline(always)]
fn delimiter_code(delimiter: Delimiter) -> wire::Delimiter {
    match delimiter {
        Delimiter::Parenthesis => wire::Delimiter::Parenthesis,
        Delimiter::Brace => wire::Delimiter::Brace,
        Delimiter::Bracket => wire::Delimiter::Bracket,
        Delimiter::None => wire::Delimiter::None,
    }
}

/// The C ABI of `src/abi.hpp`: the one call into the core, the callbacks by which the core
/// fetches a stream, and the output it leaves. All of the bridge's unsafe code is here.
mod host {
    use super::{wire, Context, Emptiness, InputTag, Status};
    use std::ffi::c_void;
    use std::fmt;
    use std::panic::{self, AssertUnwindSafe};
    use std::{ptr, slice};

    /// `EpochsentryHost` of `src/abi.hpp`.
    #[repr(C)]
    struct Host {
        ctx: *mut c_void,
        fetch: unsafe extern "C" fn(*mut c_void, u32, *mut c_void) -> u8,
        print: unsafe extern "C" fn(*mut c_void, u32, *mut c_void) -> u8,
        is_empty: unsafe extern "C" fn(*mut c_void, u32, *mut u8) -> u8,
    }

    extern "C" {
        fn epochsentry_expand(
            registered: u8,
            args: u32,
            args_empty: u8,
            item: u32,
            item_empty: u8,
            host: *const Host,
            output: *mut Left,
        );
        fn epochsentry_release(output: *mut Left);
        fn epochsentry_put_group(
            levels: *mut c_void,
            handle: u32,
            delimiter: u8,
            stream: u32,
            empty: u8,
        );
        fn epochsentry_put_punct(levels: *mut c_void, handle: u32, ch: u32, spacing: u8);
        fn epochsentry_put_token(
            levels: *mut c_void,
            tag: u8,
            handle: u32,
            text: *const u8,
            size: usize,
        );
        fn epochsentry_put_text(levels: *mut c_void, text: *const u8, size: usize);
        fn epochsentry_put_level_again(levels: *mut c_void, level: u32);
        fn epochsentry_put_printed(printed: *mut c_void, text: *const u8, size: usize);
    }

    /// The core's levels during a fetch, which take the trees handed over.
    pub struct Levels {
        levels: *mut c_void,
        /// The tag and handle of the token whose text is being written, until its record is
        /// put with the first piece of it; handle 0 once it is.
        tag: u8,
        token: u32,
    }

    // SAFETY, for every call below: `self.levels` is the `levels` the core passed to the running
    // `fetch`, valid until it returns, which outlives this `Levels`; the calls are
    // `noexcept` and read only the arguments given, a text for exactly its size.
    impl Levels {
        // Each of these is inlined into the loop over the trees, which unoptimised spares a
        // call a tree.

        /// A group, whose stream is not said to be empty or not: the core asks if it needs to.
        #[inline(always)]
        pub fn group(&mut self, handle: u32, delimiter: wire::Delimiter, stream: u32) {
            let empty = Emptiness::Unknown as u8;
            // SAFETY: see above.
            unsafe { epochsentry_put_group(self.levels, handle, delimiter as u8, stream, empty) }
        }

        #[inline(always)]
        pub fn punct(&mut self, handle: u32, ch: char, spacing: wire::Spacing) {
            // SAFETY: see above.
            unsafe { epochsentry_put_punct(self.levels, handle, ch as u32, spacing as u8) }
        }

        /// An identifier or a literal, its text as the token displays itself: the record
        /// goes with the first piece the compiler writes, in one call.
        #[inline(always)]
        pub fn token<T: fmt::Display>(&mut self, tag: InputTag, handle: u32, token: &T) {
            self.tag = tag as u8;
            self.token = handle;
            // `write_str` cannot fail, nor can the compiler's `Display` of a token. The token
            // itself is the argument, so that its own `fmt` is called, not a reference's.
            let _ = fmt::write(self, format_args!("{}", *token));
            if self.token != 0 {
                // Nothing was written: the record goes without a text, which the core refuses.
                let _ = fmt::Write::write_str(self, "");
            }
        }

        pub fn again(&mut self, level: u32) {
            // SAFETY: see above.
            unsafe { epochsentry_put_level_again(self.levels, level) }
        }
    }

    impl fmt::Write for Levels {
        fn write_str(&mut self, text: &str) -> fmt::Result {
            let (data, size) = (text.as_ptr(), text.len());
            if self.token == 0 {
                // SAFETY: see above; `text` is valid for `text.len()` bytes.
                unsafe { epochsentry_put_text(self.levels, data, size) };
            } else {
                // SAFETY: as for `epochsentry_put_text`.
                unsafe { epochsentry_put_token(self.levels, self.tag, self.token, data, size) };
                self.token = 0;
            }
            Ok(())
        }
    }

    /// `EpochsentryOutput` of `src/abi.hpp`.
    #[repr(C)]
    struct Left {
        status: u8,
        data: *const u8,
        size: usize,
        storage: [*mut c_void; 3],
    }

    /// What the core left, its bytes the core's until the output is dropped. It is never
    /// moved once the core has filled it in, which the core's object in `storage` needs:
    /// `expand` takes it by reference, and nothing else takes it at all.
    pub struct Output {
        left: Left,
        /// Whether the core filled it in, and so has bytes to release.
        filled: bool,
    }

    impl Output {
        /// Built where the constant is used, without a call: unoptimised, even
        /// `ptr::null` is one.
        pub const UNFILLED: Output = Output {
            left: Left {
                status: Status::Failed as u8,
                data: ptr::null(),
                size: 0,
                storage: [ptr::null_mut(); 3],
            },
            filled: false,
        };

        #[inline(always)]
        pub fn status(&self) -> u8 {
            self.left.status
        }

        #[inline(always)]
        pub fn bytes(&self) -> &[u8] {
            if self.left.size == 0 {
                return &[];
            }
            // SAFETY: the core left `size` bytes at `data`, which stay until `drop`.
            unsafe { slice::from_raw_parts(self.left.data, self.left.size) }
        }
    }

    impl Drop for Output {
        fn drop(&mut self) {
            if self.filled {
                // SAFETY: the core filled this output in, where it still is, and it is
                // released once; the call is `noexcept`.
                unsafe { epochsentry_release(&mut self.left) }
            }
        }
    }

    /// Runs the macro `registered` on the streams with the handles `args`, its emptiness
    /// `args_empty`, and `item`, whose emptiness is not said; `context` has them, and
    /// `output` takes what the core leaves.
    pub fn expand(
        registered: u8,
        args: u32,
        args_empty: Emptiness,
        item: u32,
        context: &mut Context,
        output: &mut Output,
    ) {
        let host = Host {
            ctx: context as *mut Context as *mut c_void,
            fetch,
            print,
            is_empty,
        };
        let unknown = Emptiness::Unknown as u8;
        // SAFETY: `host` and the context it points to outlive the call, and the core calls
        // back through them only during the call, on this thread, never two callbacks at
        // once. The function is `noexcept` and catches everything inside it, so nothing
        // unwinds out of it; it checks `registered` itself, and fills `output` in whatever
        // happens.
        unsafe {
            let left = &mut output.left;
            epochsentry_expand(
                registered,
                args,
                args_empty as u8,
                item,
                unknown,
                &host,
                left,
            )
        };
        output.filled = true;
    }

    /// The context a callback was given. Safe to call only with the `ctx` of the `Host` that
    /// `expand` made, while its call runs.
    #[inline(always)]
    unsafe fn context<'a>(ctx: *mut c_void) -> &'a mut Context {
        // SAFETY: `ctx` is the `&mut Context` that `expand` borrowed for the call; `expand`
        // does not touch it until the call returns, and callbacks never overlap, so this is
        // the only reference to it while the callback runs.
        unsafe { &mut *(ctx as *mut Context) }
    }

    unsafe extern "C" fn fetch(ctx: *mut c_void, stream: u32, levels: *mut c_void) -> u8 {
        // SAFETY: the core passes back the `ctx` of the host, during `expand`'s call.
        let context = unsafe { context(ctx) };
        let mut levels = Levels {
            levels,
            tag: 0,
            token: 0,
        };
        let mut fetched = false;
        if let Some(why) = caught(context, &mut |context| {
            fetched = context.fetch(stream, &mut levels);
        }) {
            context.fault = Some(why);
        }
        status(fetched)
    }

    unsafe extern "C" fn print(ctx: *mut c_void, stream: u32, printed: *mut c_void) -> u8 {
        // SAFETY: the core passes back the `ctx` of the host, during `expand`'s call.
        let context = unsafe { context(ctx) };
        let mut text = None;
        if let Some(why) = caught(context, &mut |context| text = context.print(stream)) {
            context.fault = Some(why);
        }
        if let Some(ref text) = text {
            // SAFETY: `printed` is the core's, valid until this callback returns; the call is
            // `noexcept` and copies exactly the `text.len()` bytes of `text`.
            unsafe { epochsentry_put_printed(printed, text.as_ptr(), text.len()) };
        }
        status(text.is_some())
    }

    unsafe extern "C" fn is_empty(ctx: *mut c_void, stream: u32, empty: *mut u8) -> u8 {
        // SAFETY: the core passes back the `ctx` of the host, during `expand`'s call.
        let context = unsafe { context(ctx) };
        let mut answer = None;
        if let Some(why) = caught(context, &mut |context| answer = context.is_empty(stream)) {
            context.fault = Some(why);
        }
        if let Some(answer) = answer {
            // SAFETY: `empty` is the core's, valid for one byte until this callback returns.
            unsafe { *empty = answer as u8 };
        }
        status(answer.is_some())
    }

    #[inline(always)]
    fn status(done: bool) -> u8 {
        if done {
            Status::Ok as u8
        } else {
            Status::Failed as u8
        }
    }

    /// Runs `call` on the context and returns the message of its panic, if it panics: no
    /// panic unwinds into the core. Every callback goes through this one function, the call
    /// as a trait object, so that the unwinding machinery is built once for the crate. A
    /// fetch, print or emptiness question keeps the panic as the fault of the failure it
    /// reports.
    fn caught(context: &mut Context, call: &mut dyn FnMut(&mut Context)) -> Option<String> {
        let payload = match panic::catch_unwind(AssertUnwindSafe(|| call(&mut *context))) {
            Ok(()) => return None,
            Err(payload) => payload,
        };
        if let Some(text) = payload.downcast_ref::<&str>() {
            return Some(String::from(*text));
        }
        Some(match payload.downcast_ref::<String>() {
            Some(text) => text.clone(),
            None => String::from("a panic"),
        })
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn reader_rejects_every_truncation() {
        let mut whole = Vec::new();
        whole.extend_from_slice(&7u32.to_le_bytes());
        whole.extend_from_slice(&3u32.to_le_bytes());
        whole.extend_from_slice(b"r#x");
        let read = |bytes: &[u8]| -> Result<(u32, String), String> {
            let mut reader = Reader::new(bytes);
            let (count, text) = (reader.u32(), reader.text());
            if reader.failed() {
                return Err(reader.fault());
            }
            Ok((count, text.to_string()))
        };
        assert_eq!(read(&whole), Ok((7, "r#x".to_string())));
        // The fault is the first read that finds too few bytes, whatever is read after it.
        for size in 0..whole.len() {
            let at = if size < 4 {
                0
            } else if size < 8 {
                4
            } else {
                8
            };
            let why = format!("the output ends early, at byte {}", at);
            assert_eq!(read(&whole[..size]), Err(why), "{} bytes", size);
        }
    }

    #[test]
    fn messages_write_their_values_between_their_texts() {
        let cases = [
            (no_handle("stream", 7), "no stream has the handle 7"),
            (stream_gone(12), "stream 12 was read or sent back already"),
            (unknown("delimiter", 200), "unknown delimiter 200"),
        ];
        for (made, expected) in cases.iter() {
            assert_eq!(made, expected);
        }
    }

    #[test]
    fn reader_rejects_text_that_is_not_utf8() {
        let mut reader = Reader::new(&[1, 0, 0, 0, 0xff, 2]);
        assert_eq!((reader.text(), reader.u8()), ("", 0));
        assert!(reader.failed());
        assert_eq!(reader.fault(), "a text before byte 5 is not UTF-8");
    }
}
