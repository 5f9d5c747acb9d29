//! The compiler side of the token bridge: runs a macro in the C++ core, hands it the
//! compiler's streams one level at a time as it asks for them, and builds the stream it
//! returns. The calling convention is the one of `src/abi.hpp` and the byte format the
//! one tabled in `src/wire.hpp`; this file mirrors both.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::ffi::c_void;
use std::mem;
use std::panic::{self, AssertUnwindSafe};
use std::slice;

/// Statuses of `fetch` and `deliver`.
const OK: u8 = 0;
const FAILED: u8 = 1;

/// Input tags (compiler to core).
const IN_GROUP: u8 = 0;
const IN_IDENT: u8 = 1;
const IN_PUNCT: u8 = 2;
const IN_LITERAL: u8 = 3;

/// Output tags (core to compiler).
const OUT_ORIGINAL_TREE: u8 = 0;
const OUT_ORIGINAL_STREAM: u8 = 1;
const OUT_GROUP: u8 = 2;
const OUT_IDENT: u8 = 3;
const OUT_PUNCT: u8 = 4;
const OUT_STRING: u8 = 5;

/// The stream handles of the two inputs; the streams of groups follow them.
const ARGS: u32 = 0;
const ITEM: u32 = 1;

/// `EpochsentryHost` of `src/abi.hpp`.
#[repr(C)]
struct Host {
    ctx: *mut c_void,
    fetch: unsafe extern "C" fn(*mut c_void, u32, *mut *const u8, *mut usize) -> u8,
    deliver: unsafe extern "C" fn(*mut c_void, u8, *const u8, usize),
}

extern "C" {
    fn epochsentry_expand(
        name: *const u8,
        name_size: usize,
        args: u32,
        args_empty: u8,
        item: u32,
        item_empty: u8,
        host: *const Host,
    );
}

/// Runs the macro registered under `name` in the core. `cfg` passes its input as `args`
/// and an empty `item`. A failure inside the core ends the invocation with a panic, which the compiler
/// reports as an error of the macro.
pub fn expand(name: &str, args: TokenStream, item: TokenStream) -> TokenStream {
    let (args_empty, item_empty) = (args.is_empty(), item.is_empty());
    let mut context = Context {
        trees: Vec::new(),
        streams: vec![args, item],
        scratch: Vec::new(),
        fault: None,
        delivered: None,
    };
    let host = Host {
        ctx: &mut context as *mut Context as *mut c_void,
        fetch,
        deliver,
    };
    // The core calls back only during this call and only through `host`, whose context
    // outlives it; it never unwinds.
    unsafe {
        epochsentry_expand(
            name.as_ptr(),
            name.len(),
            ARGS,
            args_empty as u8,
            ITEM,
            item_empty as u8,
            &host,
        )
    };
    let explained = |message: String| match context.fault {
        Some(ref why) => format!("{} ({})", message, why),
        None => message,
    };
    match context.delivered {
        Some((OK, ref output)) => context
            .decode(output)
            .unwrap_or_else(|why| internal_error(&format!("malformed output: {}", why))),
        Some((_, ref message)) => {
            internal_error(&explained(String::from_utf8_lossy(message).into_owned()))
        }
        None => internal_error(&explained("the core delivered no output".to_string())),
    }
}

fn internal_error(message: &str) -> ! {
    panic!("epochsentry: internal error: {}", message)
}

/// What one invocation has handed to the core, on the stack of that invocation.
struct Context {
    /// Every tree handed over; tree handle and span id `n` name `trees[n - 1]`.
    trees: Vec<TokenTree>,
    /// The inputs, then the inner stream of every group handed over.
    streams: Vec<TokenStream>,
    /// The encoding of the last stream fetched, which the core reads until the next call.
    scratch: Vec<u8>,
    /// Why a fetch failed, for the message of the failure it causes.
    fault: Option<String>,
    delivered: Option<(u8, Vec<u8>)>,
}

unsafe extern "C" fn fetch(
    ctx: *mut c_void,
    stream: u32,
    data: *mut *const u8,
    size: *mut usize,
) -> u8 {
    let context = &mut *(ctx as *mut Context);
    let encoded = panic::catch_unwind(AssertUnwindSafe(|| context.encode(stream)));
    let why = match encoded {
        Ok(Ok(())) => {
            *data = context.scratch.as_slice().as_ptr();
            *size = context.scratch.len();
            return OK;
        }
        Ok(Err(why)) => why,
        Err(payload) => panic_message(&*payload),
    };
    context.fault = Some(why);
    FAILED
}

unsafe extern "C" fn deliver(ctx: *mut c_void, status: u8, data: *const u8, size: usize) {
    let context = &mut *(ctx as *mut Context);
    let copied = panic::catch_unwind(|| {
        if size == 0 {
            Vec::new()
        } else {
            slice::from_raw_parts(data, size).to_vec()
        }
    });
    match copied {
        Ok(bytes) => context.delivered = Some((status, bytes)),
        Err(payload) => context.fault = Some(panic_message(&*payload)),
    }
}

fn panic_message(payload: &(dyn std::any::Any + Send)) -> String {
    if let Some(text) = payload.downcast_ref::<&str>() {
        return (*text).to_string();
    }
    match payload.downcast_ref::<String>() {
        Some(text) => text.clone(),
        None => "a panic".to_string(),
    }
}

impl Context {
    /// Puts the top-level trees of stream `handle` in `scratch`, in the input format.
    fn encode(&mut self, handle: u32) -> Result<(), String> {
        let stream = match self.streams.get(handle as usize) {
            Some(stream) => stream.clone(),
            None => return Err(format!("no stream has the handle {}", handle)),
        };
        let mut out = Vec::new();
        put_u32(&mut out, 0);
        let mut count: u32 = 0;
        for tree in stream {
            self.encode_tree(tree, &mut out)?;
            count = count
                .checked_add(1)
                .ok_or("a stream too long for the wire")?;
        }
        out[..4].copy_from_slice(&le_bytes(count));
        self.scratch = out;
        Ok(())
    }

    fn encode_tree(&mut self, tree: TokenTree, out: &mut Vec<u8>) -> Result<(), String> {
        let handle = wire_index(self.trees.len() + 1)?;
        match tree {
            TokenTree::Group(ref group) => {
                out.push(IN_GROUP);
                put_u32(out, handle);
                out.push(delimiter_code(group.delimiter()));
                let inner = group.stream();
                put_u32(out, wire_index(self.streams.len())?);
                out.push(inner.is_empty() as u8);
                self.streams.push(inner);
            }
            TokenTree::Ident(ref ident) => {
                out.push(IN_IDENT);
                put_u32(out, handle);
                put_text(out, &ident.to_string())?;
            }
            TokenTree::Punct(ref punct) => {
                out.push(IN_PUNCT);
                put_u32(out, handle);
                put_u32(out, punct.as_char() as u32);
                out.push(match punct.spacing() {
                    Spacing::Alone => 0,
                    Spacing::Joint => 1,
                });
            }
            TokenTree::Literal(ref literal) => {
                out.push(IN_LITERAL);
                put_u32(out, handle);
                put_text(out, &literal.to_string())?;
            }
        }
        self.trees.push(tree);
        Ok(())
    }

    /// Builds the stream the core returned. Groups are built from an explicit stack, so
    /// that no buffer can exhaust the thread's stack.
    fn decode(&self, bytes: &[u8]) -> Result<TokenStream, String> {
        let mut reader = Reader { bytes, pos: 0 };
        let mut current = Level::new(reader.u32()?);
        let mut open: Vec<(Delimiter, Span, Level)> = Vec::new();
        loop {
            if current.left == 0 {
                let stream = current.finish();
                match open.pop() {
                    Some((delimiter, span, parent)) => {
                        let mut group = Group::new(delimiter, stream);
                        group.set_span(span);
                        current = parent;
                        current.trees.push(TokenTree::Group(group));
                        continue;
                    }
                    None if reader.at_end() => return Ok(stream),
                    None => return Err("bytes follow the output".to_string()),
                }
            }
            current.left -= 1;
            match reader.u8()? {
                OUT_ORIGINAL_TREE => {
                    let tree = self.tree(reader.u32()?)?;
                    current.trees.push(tree);
                }
                OUT_ORIGINAL_STREAM => {
                    let stream = self.stream(reader.u32()?)?;
                    current.splice(stream);
                }
                OUT_GROUP => {
                    let delimiter = delimiter_from_code(reader.u8()?)?;
                    let span = self.span(reader.u32()?)?;
                    let inner = Level::new(reader.u32()?);
                    open.push((delimiter, span, mem::replace(&mut current, inner)));
                }
                OUT_IDENT => {
                    let text = reader.text()?;
                    if !is_plain_ident(text) {
                        return Err(format!("`{}` is not an identifier the core makes", text));
                    }
                    let span = self.span(reader.u32()?)?;
                    current.trees.push(TokenTree::Ident(Ident::new(text, span)));
                }
                OUT_PUNCT => {
                    let ch = punct_from_code(reader.u32()?)?;
                    let spacing = match reader.u8()? {
                        0 => Spacing::Alone,
                        1 => Spacing::Joint,
                        other => return Err(format!("unknown spacing {}", other)),
                    };
                    let mut punct = Punct::new(ch, spacing);
                    punct.set_span(self.span(reader.u32()?)?);
                    current.trees.push(TokenTree::Punct(punct));
                }
                OUT_STRING => {
                    let mut literal = Literal::string(reader.text()?);
                    literal.set_span(self.span(reader.u32()?)?);
                    current.trees.push(TokenTree::Literal(literal));
                }
                other => return Err(format!("unknown item tag {}", other)),
            }
        }
    }

    fn tree(&self, handle: u32) -> Result<TokenTree, String> {
        match (handle as usize)
            .checked_sub(1)
            .and_then(|i| self.trees.get(i))
        {
            Some(tree) => Ok(tree.clone()),
            None => Err(format!("no tree has the handle {}", handle)),
        }
    }

    fn stream(&self, handle: u32) -> Result<TokenStream, String> {
        match self.streams.get(handle as usize) {
            Some(stream) => Ok(stream.clone()),
            None => Err(format!("no stream has the handle {}", handle)),
        }
    }

    fn span(&self, id: u32) -> Result<Span, String> {
        if id == 0 {
            return Ok(Span::call_site());
        }
        self.tree(id)
            .map(|tree| tree.span())
            .map_err(|_| format!("no span has the id {}", id))
    }
}

/// The contents of one group (or of the whole output) while it is being decoded: a
/// stream that spliced streams go into whole, and the trees read since the last splice.
struct Level {
    left: u32,
    stream: TokenStream,
    trees: Vec<TokenTree>,
}

impl Level {
    fn new(count: u32) -> Level {
        Level {
            left: count,
            stream: TokenStream::new(),
            trees: Vec::new(),
        }
    }

    fn splice(&mut self, stream: TokenStream) {
        self.stream.extend(self.trees.drain(..));
        self.stream.extend(Some(stream));
    }

    fn finish(mut self) -> TokenStream {
        self.stream.extend(self.trees.drain(..));
        self.stream
    }
}

/// Reads with bounds checks; running out of bytes is an error.
struct Reader<'a> {
    bytes: &'a [u8],
    pos: usize,
}

impl<'a> Reader<'a> {
    fn take(&mut self, size: usize) -> Result<&'a [u8], String> {
        if self.bytes.len() - self.pos < size {
            return Err(format!("the output ends early, at byte {}", self.pos));
        }
        let taken = &self.bytes[self.pos..self.pos + size];
        self.pos += size;
        Ok(taken)
    }

    fn u8(&mut self) -> Result<u8, String> {
        self.take(1).map(|bytes| bytes[0])
    }

    fn u32(&mut self) -> Result<u32, String> {
        let b = self.take(4)?;
        Ok(b[0] as u32 | (b[1] as u32) << 8 | (b[2] as u32) << 16 | (b[3] as u32) << 24)
    }

    fn text(&mut self) -> Result<&'a str, String> {
        let size = self.u32()? as usize;
        let bytes = self.take(size)?;
        std::str::from_utf8(bytes)
            .map_err(|_| format!("a text before byte {} is not UTF-8", self.pos))
    }

    fn at_end(&self) -> bool {
        self.pos == self.bytes.len()
    }
}

fn le_bytes(value: u32) -> [u8; 4] {
    [
        value as u8,
        (value >> 8) as u8,
        (value >> 16) as u8,
        (value >> 24) as u8,
    ]
}

fn put_u32(out: &mut Vec<u8>, value: u32) {
    out.extend_from_slice(&le_bytes(value));
}

fn put_text(out: &mut Vec<u8>, text: &str) -> Result<(), String> {
    put_u32(out, wire_index(text.len())?);
    out.extend_from_slice(text.as_bytes());
    Ok(())
}

fn wire_index(value: usize) -> Result<u32, String> {
    if value as u64 > 0xffff_ffff {
        return Err("more than the wire can count".to_string());
    }
    Ok(value as u32)
}

fn delimiter_code(delimiter: Delimiter) -> u8 {
    match delimiter {
        Delimiter::Parenthesis => 0,
        Delimiter::Brace => 1,
        Delimiter::Bracket => 2,
        Delimiter::None => 3,
    }
}

fn delimiter_from_code(code: u8) -> Result<Delimiter, String> {
    match code {
        0 => Ok(Delimiter::Parenthesis),
        1 => Ok(Delimiter::Brace),
        2 => Ok(Delimiter::Bracket),
        3 => Ok(Delimiter::None),
        other => Err(format!("unknown delimiter {}", other)),
    }
}

/// The characters `Punct::new` accepts.
const PUNCT_CHARS: &str = "=<>!~+-*/%^&|@.,;:#$?'";

fn punct_from_code(code: u32) -> Result<char, String> {
    match std::char::from_u32(code) {
        Some(ch) if PUNCT_CHARS.contains(ch) => Ok(ch),
        _ => Err(format!("{} is not a punctuation character", code)),
    }
}

/// The identifiers the core makes: ASCII, never raw. `Ident::new` accepts them all.
fn is_plain_ident(text: &str) -> bool {
    let mut chars = text.chars();
    match chars.next() {
        Some(first) if first == '_' || first.is_ascii_alphabetic() => {}
        _ => return false,
    }
    chars.all(|ch| ch == '_' || ch.is_ascii_alphanumeric())
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn reader_rejects_every_truncation() {
        let mut whole = Vec::new();
        put_u32(&mut whole, 7);
        put_text(&mut whole, "r#x").unwrap();
        let read = |bytes: &[u8]| -> Result<(u32, String), String> {
            let mut reader = Reader { bytes, pos: 0 };
            Ok((reader.u32()?, reader.text()?.to_string()))
        };
        assert_eq!(read(&whole), Ok((7, "r#x".to_string())));
        for size in 0..whole.len() {
            assert!(read(&whole[..size]).is_err(), "{} bytes", size);
        }
    }

    #[test]
    fn reader_rejects_text_that_is_not_utf8() {
        let mut reader = Reader {
            bytes: &[1, 0, 0, 0, 0xff],
            pos: 0,
        };
        assert!(reader.text().is_err());
    }

    #[test]
    fn only_tokens_the_compiler_can_make_are_built() {
        for &(text, plain) in &[
            ("_", true),
            ("compile_error", true),
            ("x1", true),
            ("r#x", false),
            ("1x", false),
            ("", false),
            ("é", false),
            ("a-b", false),
        ] {
            assert_eq!(is_plain_ident(text), plain, "{}", text);
        }
        for &(code, ok) in &[
            (35, true),
            (39, true),
            (97, false),
            (0x80, false),
            (0xd800, false),
        ] {
            assert_eq!(punct_from_code(code).is_ok(), ok, "{}", code);
        }
    }
}
