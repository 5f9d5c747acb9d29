//! Odd and hostile input that must compile, and what each macro makes of it; the inputs
//! that must not compile are the UI tests `tests/ui/catalogue_*.rs`.

use std::path::PathBuf;
use std::process::Command;

mod dropped {
    // A false selector drops its item unread: nothing inside it reaches the compiler, not
    // even an error. Each item clashes with its plain namesake below if it is kept.

    #[epochsentry::before(1.0)]
    /// A doc comment inside the item.
    pub fn before() -> u32 {
        //! An inner doc comment.
        compile_error!("dropped by `before`")
    }
    pub fn before() -> u32 {
        0
    }

    #[epochsentry::not(since(1.0))]
    /** A block doc comment. */
    pub struct Not([u8; compile_error!("dropped by `not`")]);
    pub struct Not;

    #[epochsentry::any(before(1.0), stable(1.0))]
    pub const ANY: &str = compile_error!("dropped by `any`");
    pub const ANY: &str = "plain";

    #[epochsentry::all(since(1.0), nightly(0-0-0))]
    /// Doc comments, "quotes", \ backslashes
    /// and a second line.
    pub static ALL: &str = compile_error!("dropped by `all`");
    pub static ALL: &str = "plain";
}

#[test]
fn false_selectors_drop_items_with_errors_and_doc_comments_inside() {
    assert_eq!(dropped::before(), 0);
    let dropped::Not = dropped::Not;
    assert_eq!([dropped::ANY, dropped::ALL], ["plain"; 2]);
}

// Doc comments before, after and inside the annotated items are what these cases test.
#[allow(clippy::mixed_attributes_style)]
mod kept {
    /// Before the attribute.
    #[epochsentry::since(1.0)]
    /// After the attribute, inside the item.
    pub fn documented() -> &'static str {
        //! An inner doc comment.
        "documented"
    }

    #[epochsentry::attr(since(1.0), const)]
    /** A block doc comment after the attribute, in front of the inserted `const`. */
    pub fn documented_const() -> u32 {
        /*! An inner block doc comment. */
        7
    }

    #[epochsentry::since(1.0)]
    pub const QUOTED: &str = "a \"quoted\" \\ back\nslash \u{1F600} \0";

    #[epochsentry::attr(all(), const)]
    pub fn quoted_raw() -> (&'static str, &'static [u8]) {
        (r#"raw "quotes" and a \ alone"#, b"\x00\xff\"\\")
    }

    #[epochsentry::attr(all(), doc = "an attribute literal with \"quotes\" and a \\", inline)]
    pub fn quoted_attribute() -> u32 {
        8
    }
}

#[test]
fn true_selectors_keep_items_with_doc_comments_and_quoted_literals_intact() {
    const DOCUMENTED: u32 = kept::documented_const();
    const RAW: (&str, &[u8]) = kept::quoted_raw();
    assert_eq!(kept::documented(), "documented");
    assert_eq!(DOCUMENTED, 7);
    assert_eq!(kept::QUOTED, "a \"quoted\" \\ back\nslash \u{1F600} \0");
    assert_eq!(RAW, (r#"raw "quotes" and a \ alone"#, &b"\x00\xff\"\\"[..]));
    assert_eq!(kept::quoted_attribute(), 8);
}

mod raw {
    // `r#const` is no keyword: `attr` hands it to `cfg_attr` as an attribute path, here the
    // built-in `derive` under that name.
    use std::prelude::v1::derive as r#const;

    #[epochsentry::attr(all(), r#const(Debug))]
    pub struct RawConst;

    // Raw names of functions and items; `const` still goes in front of `fn`.
    #[epochsentry::attr(since(1.0), const)]
    pub fn r#fn() -> u32 {
        1
    }

    #[epochsentry::attr(since(1.0), const)]
    pub unsafe fn r#unsafe() -> u32 {
        2
    }

    #[epochsentry::any(since(1.0))]
    pub fn r#stable() -> &'static str {
        "raw"
    }
}

#[test]
fn raw_identifiers_are_names_not_keywords() {
    const FN: u32 = raw::r#fn();
    const UNSAFE: u32 = unsafe { raw::r#unsafe() };
    assert_eq!(format!("{:?}", raw::RawConst), "RawConst");
    assert_eq!([FN, UNSAFE], [1, 2]);
    assert_eq!(raw::r#stable(), "raw");
}

mod non_ascii {
    #[epochsentry::since(1.0)]
    pub const GRÜSSE: &str = "grüße, 安定";

    #[epochsentry::attr(all(), const)]
    pub fn größe() -> usize {
        "größe".len()
    }

    #[epochsentry::attr(since(1.0), must_use)]
    pub struct 安定;
}

#[test]
fn non_ascii_names_and_literals_pass_through() {
    const GRÖSSE: usize = non_ascii::größe();
    assert_eq!(non_ascii::GRÜSSE, "grüße, 安定");
    assert_eq!(GRÖSSE, 7);
    let non_ascii::安定 = non_ascii::安定;
}

#[test]
fn numbers_at_the_edges_of_what_is_accepted() {
    let cases = [
        ("since(1.000)", epochsentry::cfg!(since(1.000)), true),
        ("since(1.0.0000)", epochsentry::cfg!(since(1.0.0000)), true),
        ("before(1.65535)", epochsentry::cfg!(before(1.65535)), true),
        (
            "since(1.65535.65535)",
            epochsentry::cfg!(since(1.65535.65535)),
            false,
        ),
        ("stable(1.0)", epochsentry::cfg!(stable(1.0)), false),
        (
            "any(nightly(0002025-001-001), since(1.0))",
            epochsentry::cfg!(any(nightly(0002025 - 001 - 001), since(1.0))),
            true,
        ),
        // A date bound and its negation: one of the two holds on every compiler.
        (
            "any(since(2999-12-31), before(2999-12-31))",
            epochsentry::cfg!(any(since(2999 - 12 - 31), before(2999 - 12 - 31))),
            true,
        ),
        (
            "all(since(0-0-0), before(0-0-0))",
            epochsentry::cfg!(all(since(0 - 0 - 0), before(0 - 0 - 0))),
            false,
        ),
    ];
    for (selector, got, expected) in cases {
        assert_eq!(got, expected, "{}", selector);
    }
}

// An empty visibility reaches a macro as an empty invisible group; a path handed on as the
// start of a meta item arrives in two invisible groups, one inside the other.
macro_rules! all_after_empty {
    ($v:vis, $($list:tt)*) => {
        epochsentry::cfg!(all($v $($list)*))
    };
}
macro_rules! any_meta {
    ($m:meta) => {
        epochsentry::cfg!(any($m))
    };
}
macro_rules! path_then {
    ($p:path, $($rest:tt)*) => {
        any_meta!($p $($rest)*)
    };
}
macro_rules! const_after_empty {
    ($v:vis fn $name:ident) => {
        #[epochsentry::attr($v since(1.0), $v const)]
        $v fn $name() -> u32 {
            5
        }
    };
}
macro_rules! const_item {
    ($i:item) => {
        #[epochsentry::attr(since(1.0), const)]
        $i
    };
}
macro_rules! item_after_empty {
    ($v:vis fn $name:ident) => {
        const_item!($v fn $name() -> u32 { 6 });
    };
}

const_after_empty!(fn after_empty);
item_after_empty!(fn nested_in_item);

#[test]
fn empty_and_nested_invisible_groups_are_read_through() {
    assert!(all_after_empty!(,));
    assert!(all_after_empty!(, since(1.0), ));
    assert!(!all_after_empty!(, before(1.0)));
    assert!(path_then!(since, (1.0)));
    assert!(!path_then!(before, (1.0)));
    assert!(path_then!(not, (before(1.0))));
    const AFTER_EMPTY: u32 = after_empty();
    const NESTED: u32 = nested_in_item();
    assert_eq!([AFTER_EMPTY, NESTED], [5, 6]);
}

/// The proc-macro library of this build, beside the test binary.
fn macro_library() -> PathBuf {
    let deps = std::env::current_exe()
        .unwrap()
        .parent()
        .unwrap()
        .to_path_buf();
    let suffix = std::env::consts::DLL_SUFFIX;
    std::fs::read_dir(&deps)
        .unwrap()
        .map(|entry| entry.unwrap().path())
        .filter(|path| {
            let name = path.file_name().unwrap().to_string_lossy();
            name.starts_with("libepochsentry-") && name.ends_with(suffix)
        })
        .max_by_key(|path| path.metadata().unwrap().modified().unwrap())
        .expect("the epochsentry library in the deps directory")
}

/// C strings exist from edition 2021 on, later than this crate's own edition, which its UI
/// tests share; the compiler is run here directly on 2021 code instead.
#[test]
fn c_strings_where_a_number_is_expected() {
    let rustc = std::env::var("RUSTC").unwrap_or_else(|_| "rustc".to_string());
    let out_dir = env!("CARGO_TARGET_TMPDIR");
    let release = "expected rustc release number, like 1.31";
    let date = "expected nightly date, like 2025-02-25";
    let bound = "expected rustc release number like 1.85, or nightly date like 2025-02-25";
    let cases = [
        ("stable(", r#"c"1.34""#, release),
        ("nightly(", r#"c"2025-01-01""#, date),
        ("since(", r#"c"1.34""#, bound),
        ("before(", r##"cr#"1.34"#"##, bound),
    ];
    for (keyword, literal, message) in cases {
        let prefix = format!("const C: bool = epochsentry::cfg!({}", keyword);
        let line = format!("{}{}));", prefix, literal);
        let path = PathBuf::from(out_dir).join("c_string.rs");
        std::fs::write(&path, format!("{}\n", line)).unwrap();
        let output = Command::new(&rustc)
            .args([
                "--edition",
                "2021",
                "--crate-type",
                "lib",
                "--out-dir",
                out_dir,
            ])
            .arg("--extern")
            .arg(format!("epochsentry={}", macro_library().display()))
            .arg(&path)
            .env("CARGO_PKG_NAME", "epochsentry-tests")
            .output()
            .unwrap();
        assert_eq!(output.status.code(), Some(1), "{}", line);
        let stderr = String::from_utf8(output.stderr).unwrap();
        let expected = format!(
            "error: {}\n --> {}:1:{}\n  |\n1 | {}\n  | {}{}\n",
            message,
            path.display(),
            prefix.len() + 1,
            line,
            " ".repeat(prefix.len()),
            "^".repeat(literal.len()),
        );
        assert!(stderr.starts_with(&expected), "{}\n{}", line, stderr);
    }
}
