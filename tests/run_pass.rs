//! What each macro keeps, drops or changes, through the real compiler. Selectors are
//! ones whose value is the same on every compiler, except the channel keywords, which
//! are checked against the compiler's own report read at test time.

mod report;

/// The channel of the compiler that built these tests, as the library reads its report.
fn reported_channel() -> &'static str {
    report::Compiler::building_the_tests().channel
}

mod selectors {
    // Exactly one of each pair survives; two or none would not compile.
    #[epochsentry::since(1.0)]
    pub const SINCE: &str = "kept";
    #[epochsentry::before(1.0)]
    pub const SINCE: &str = "dropped";

    // An attribute's empty parentheses reach the macro as no arguments at all, so the
    // lists here are never empty.
    #[epochsentry::all(since(1.0), not(before(1.0)))]
    pub const ALL: &str = "kept";
    #[epochsentry::any(before(1.0), not(since(1.0)))]
    pub const ALL: &str = "dropped";

    #[epochsentry::not(any())]
    pub const NOT: &str = "kept";
    #[epochsentry::not(all())]
    pub const NOT: &str = "dropped";

    #[epochsentry::any(before(1.0), since(1.0,))]
    pub const NESTED: &str = "kept";
    #[epochsentry::all(since(1.0), not(since(1.0.0)))]
    pub const NESTED: &str = "dropped";

    #[epochsentry::stable]
    pub const CHANNEL: &str = "stable";
    #[epochsentry::beta]
    pub const CHANNEL: &str = "beta";
    // A nightly's date lies before the last date a selector can name; a dev build is
    // taken to be past every date.
    #[epochsentry::nightly]
    #[epochsentry::before(2999-12-31)]
    pub const CHANNEL: &str = "nightly";
    #[epochsentry::nightly]
    #[epochsentry::since(2999-12-31)]
    pub const CHANNEL: &str = "dev";
}

#[test]
fn selector_attributes_keep_exactly_the_items_whose_selector_holds() {
    use selectors::*;
    assert_eq!([SINCE, ALL, NOT, NESTED], ["kept"; 4]);
}

#[test]
fn channel_keywords_follow_the_compiler_report() {
    assert_eq!(selectors::CHANNEL, reported_channel());
}

#[test]
fn cfg_is_a_boolean_in_any_expression_position() {
    const ALWAYS: bool = epochsentry::cfg!(all());
    assert!(ALWAYS);
    assert!(!epochsentry::cfg!(any()));
    assert!(epochsentry::cfg!(not(before(1.0))));
    let picked = if epochsentry::cfg!(since(1.0)) {
        "new"
    } else {
        "old"
    };
    assert_eq!(picked, "new");

    let channel = reported_channel();
    assert_eq!(epochsentry::cfg!(stable), channel == "stable");
    assert_eq!(epochsentry::cfg!(beta), channel == "beta");
    assert_eq!(
        epochsentry::cfg!(nightly),
        channel == "nightly" || channel == "dev"
    );
    assert_eq!(
        epochsentry::cfg!(since(2000 - 01 - 01)),
        channel == "nightly" || channel == "dev"
    );
    assert!(epochsentry::cfg!(any(stable, beta, nightly)));
}

mod attributes {
    #[epochsentry::attr(since(1.0), repr(u32))]
    pub enum Widened {
        A,
    }

    #[epochsentry::attr(before(1.0), repr(u32))]
    pub enum Untouched {
        A,
        B,
    }

    #[epochsentry::attr(all(), derive(Debug, Clone, Copy, PartialEq), repr(C))]
    pub struct Several(pub u8, pub u32);

    #[epochsentry::attr(since(1.0), inline, must_use)]
    pub fn inlined() -> u32 {
        7
    }

    #[epochsentry::attr(since(1.0), deprecated(note = "use something else"))]
    pub fn old() -> u32 {
        8
    }
}

#[test]
fn attr_adds_attributes_only_when_its_selector_holds() {
    use attributes::*;
    assert_eq!(std::mem::size_of_val(&Widened::A), 4);
    assert_eq!(std::mem::size_of_val(&Untouched::B), 1);
    assert!(matches!(Untouched::A, Untouched::A));
    let s = Several(1, 2);
    assert_eq!(s, s.clone());
    assert_eq!(format!("{:?}", s), "Several(1, 2)");
    assert_eq!(inlined(), 7);
    #[allow(deprecated)]
    let value = old();
    assert_eq!(value, 8);
}

mod consts {
    #[epochsentry::attr(since(1.0), const)]
    pub fn plain() -> u32 {
        1
    }

    #[epochsentry::attr(since(1.0), const)]
    pub(crate) unsafe extern "C" fn qualified() -> u32 {
        2
    }

    /// Doc comments and attributes stay in front of the inserted `const`.
    #[inline]
    #[epochsentry::attr(all(), const)]
    pub fn documented() -> u32 {
        3
    }

    // `const async fn` is no Rust; a false selector leaves the function as written.
    #[epochsentry::attr(before(1.0), const)]
    pub async fn not_made_const() -> u32 {
        4
    }

    #[epochsentry::attr(since(1.0), must_use)]
    pub async fn asynchronous() -> u32 {
        5
    }
}

#[test]
fn attr_const_makes_functions_usable_in_constants() {
    const PLAIN: u32 = consts::plain();
    const QUALIFIED: u32 = unsafe { consts::qualified() };
    const DOCUMENTED: u32 = consts::documented();
    assert_eq!([PLAIN, QUALIFIED, DOCUMENTED], [1, 2, 3]);
    // The async functions compile as written; their futures are only built, not run.
    fn is_future<F: std::future::Future<Output = u32>>(_: F) {}
    is_future(consts::not_made_const());
    is_future(consts::asynchronous());
}

// Fragments substituted by `macro_rules!` reach the macros inside invisible groups.
macro_rules! const_getter {
    ($(#[$meta:meta])* $vis:vis fn $name:ident() -> $ty:ty { $value:expr }) => {
        $(#[$meta])*
        #[epochsentry::attr(since(1.0), const)]
        $vis fn $name() -> $ty { $value }
    };
}

macro_rules! keep_if {
    ($sel:tt, $item:item) => {
        #[epochsentry::all $sel]
        $item
    };
}

macro_rules! holds {
    ($($selector:tt)*) => {
        epochsentry::cfg!($($selector)*)
    };
}

macro_rules! holds_expr {
    ($selector:expr) => {
        epochsentry::cfg!($selector)
    };
}

const_getter! {
    /// Made by a macro.
    pub fn from_macro() -> u32 { 40 + 2 }
}

keep_if!((since(1.0)), pub const FROM_MACRO: &str = "kept";);
keep_if!((before(1.0)), pub const FROM_MACRO: &str = "dropped";);

#[test]
fn macros_see_through_invisible_groups() {
    const FROM: u32 = from_macro();
    assert_eq!(FROM, 42);
    assert_eq!(FROM_MACRO, "kept");
    assert!(holds!(any(before(1.0), all())));
    assert!(holds_expr!(since(1.0)));
    assert!(!holds_expr!(before(1.0)));
}

// `cfg_select!` in every position a macro may stand in. The arms not taken hold errors,
// which would fail the build if they were emitted.
mod select {
    epochsentry::cfg_select! {
        before(1.0) => { compile_error!("a false selector's arm is emitted"); }
        since(1.0) => {
            pub const ITEM: &str = "since";
            pub fn items() -> u32 {
                2
            }
        }
        _ => { compile_error!("an arm after the one taken is emitted"); }
    }

    // A type, a generic argument, and an unbraced body with commas of its own.
    pub type Buffer<T> = epochsentry::cfg_select! { before(1.0) => { Box<T> } _ => { Vec<T> } };
    pub type Small = Option<epochsentry::cfg_select! { since(1.0) => u8, _ => u64 }>;
    pub type Map = epochsentry::cfg_select! {
        since(1.0) => std::collections::HashMap<u8, (u16, u32)>,
        _ => (),
    };

    pub trait Named {
        epochsentry::cfg_select! {
            before(1.0) => { fn name(&self) -> u32; }
            _ => { fn name(&self) -> &'static str { "provided" } }
        }
    }

    pub struct Channel;
    impl Named for Channel {}
    impl Channel {
        epochsentry::cfg_select! {
            all(nightly, since(2999-12-31)) => { pub const NAME: &'static str = "dev"; }
            nightly => { pub const NAME: &'static str = "nightly"; }
            beta => { pub const NAME: &'static str = "beta"; }
            stable => { pub const NAME: &'static str = "stable"; }
        }
    }
}

#[test]
fn cfg_select_takes_the_first_arm_that_holds_in_items_impls_traits_and_types() {
    assert_eq!((select::ITEM, select::items()), ("since", 2));
    let buffer: select::Buffer<u8> = vec![1, 2];
    assert_eq!(buffer.len(), 2);
    assert_eq!(std::mem::size_of::<select::Small>(), 2);
    let mut map = select::Map::new();
    map.insert(1, (2, 3));
    assert_eq!(map[&1], (2, 3));
    use select::Named;
    assert_eq!(select::Channel.name(), "provided");
    assert_eq!(select::Channel::NAME, reported_channel());
}

#[test]
fn cfg_select_takes_the_first_arm_that_holds_in_statements_expressions_and_patterns() {
    // Statements: the `let` it emits binds for the rest of the block.
    epochsentry::cfg_select! {
        since(1.0) => { let taken = 1; let more = taken + 1; }
        _ => { let taken = 0; let more = 0; }
    }
    assert_eq!((taken, more), (1, 2));

    let how = epochsentry::cfg_select! { before(1.0) => "old", _ => "new" };
    let braced = epochsentry::cfg_select! { since(1.0) => { 1 + 2 } _ => { 0 } };
    // An expansion is one expression, whatever its operators.
    let scaled = epochsentry::cfg_select! { since(1.0) => 1 + 2, _ => 0 } * 3;
    let add = epochsentry::cfg_select! { since(1.0) => |a: u32, b: u32| a + b, _ => |_, _| 0 };
    assert_eq!((how, braced, scaled, add(2, 3)), ("new", 3, 9, 5));

    let size = |n: u32| match n {
        epochsentry::cfg_select! { since(1.0) => 0..=9, _ => 0..=0 } => "digit",
        epochsentry::cfg_select! { before(1.0) => { 0 } _ => { 10 | 11 } } => "ten or eleven",
        _ => "more",
    };
    assert_eq!(
        [size(7), size(11), size(12)],
        ["digit", "ten or eleven", "more"]
    );
}

// Fragments reach the arms inside invisible groups: a selector through `meta`, an
// expression that a braced body keeps in one piece, a name bound inside the
// `macro_rules!`. (rustc keeps a fragment's precedence only in a stream handed back
// whole, as a braced body's contents are; an unbraced body goes back tree by tree.)
macro_rules! pick {
    ($selector:meta, $value:expr) => {{
        let local = $value;
        epochsentry::cfg_select! { $selector => { $value * local } _ => local }
    }};
}

macro_rules! first_of {
    ($($selector:meta => $body:expr),* $(,)?) => {
        epochsentry::cfg_select! { $($selector => $body,)* _ => unreachable!() }
    };
}

#[test]
fn cfg_select_inside_macro_rules_with_fragments() {
    assert_eq!(pick!(since(1.0), 1 + 2), 9);
    assert_eq!(pick!(before(1.0), 1 + 2), 3);
    assert_eq!(first_of!(before(1.0) => 1, since(1.0) => { 2 }), 2);
    // `nightly` holds on dev compilers too.
    let channel = match reported_channel() {
        "dev" => "nightly",
        other => other,
    };
    let picked = first_of!(nightly => "nightly", beta => "beta", stable => "stable");
    assert_eq!(picked, channel);
}

// `nested` in each position where the compiler applies `#[cfg]` itself. Of each pair of
// nodes exactly one is kept: both or neither would not compile, or would give another value.
// A removed node names a type that does not exist.
mod nested {
    #[epochsentry::nested]
    #[derive(Debug, Default)]
    pub struct Named {
        pub kept: u8,
        #[epochsentry::since(1.0)]
        pub new: u16,
        #[epochsentry::before(1.0)]
        pub old: Missing,
    }

    #[epochsentry::nested]
    #[derive(Debug)]
    pub struct Tuple(
        #[epochsentry::before(1.0)] Missing,
        #[epochsentry::not(before(1.0))] pub u8,
    );

    // The derive sees the helper attribute that `attr` adds, and not the removed variant.
    #[epochsentry::nested]
    #[derive(Debug, Default, PartialEq)]
    pub enum Variant {
        #[epochsentry::before(1.0)]
        Removed(Missing),
        #[epochsentry::attr(before(1.0), default)]
        First,
        #[epochsentry::attr(since(1.62), default)]
        Second,
    }

    #[epochsentry::nested]
    pub fn arm(n: u8) -> &'static str {
        match n {
            #[epochsentry::before(1.0)]
            0 => "dropped",
            #[::epochsentry::since(1.0)]
            0 => "kept",
            _ => "other",
        }
    }

    #[epochsentry::nested]
    pub fn channel() -> &'static str {
        match 0 {
            #[epochsentry::all(nightly, since(2999-12-31))]
            0 => "dev",
            #[epochsentry::all(nightly, before(2999-12-31))]
            0 => "nightly",
            #[epochsentry::beta]
            0 => "beta",
            #[epochsentry::stable]
            0 => "stable",
            _ => "none",
        }
    }

    // A `cfg` leaf is left to the compiler, which builds these tests with `cfg(test)`.
    #[epochsentry::nested]
    pub fn under_test() -> &'static str {
        match 0 {
            #[epochsentry::any(before(1.0), cfg(not(test)))]
            0 => "not test",
            #[epochsentry::all(since(1.0), cfg(test))]
            0 => "test",
            _ => "none",
        }
    }

    // Statements: `let`, a call, a block, a macro call. (An attribute before an assignment
    // or a binary expression is one on its first operand, which the compiler refuses.)

    #[epochsentry::nested]
    pub fn statements() -> Vec<u32> {
        let mut v = Vec::new();
        #[epochsentry::since(1.0)]
        let m = 1;
        #[epochsentry::before(1.0)]
        let m = 100;
        #[epochsentry::since(1.0)]
        v.push(m);
        #[epochsentry::before(1.0)]
        v.push(1000);
        #[epochsentry::before(1.0)]
        {
            v.push(2000);
        }
        #[epochsentry::since(1.0)]
        {
            v.push(2);
        }
        #[epochsentry::before(1.0)]
        unreachable!();
        #[epochsentry::since(1.0)]
        v.extend(vec![3]);
        v
    }

    #[epochsentry::nested]
    pub fn kept_tail() -> u32 {
        #[epochsentry::since(1.0)]
        5
    }

    // Returns `()` only without its tail.
    #[epochsentry::nested]
    pub fn dropped_tail() {
        #[epochsentry::before(1.0)]
        5
    }

    fn add(a: u32, b: u32) -> u32 {
        a + b
    }

    #[epochsentry::nested]
    pub fn expressions() -> (Vec<u32>, u32, Named) {
        let array = [
            #[epochsentry::since(1.0)]
            1,
            #[epochsentry::before(1.0)]
            2,
            3,
        ];
        let sum = add(
            #[epochsentry::before(1.0)]
            100,
            1,
            #[epochsentry::since(1.0)]
            2,
        );
        let literal = Named {
            kept: 1,
            #[epochsentry::since(1.0)]
            new: 2,
            #[epochsentry::before(1.0)]
            old: Missing,
        };
        let tuple = (
            #[epochsentry::before(1.0)]
            1u8,
            2u8,
            #[epochsentry::since(1.0)]
            3u8,
        );
        let method = literal.method(
            #[epochsentry::before(1.0)]
            100,
            5,
        );
        assert_eq!((tuple, method), ((2, 3), 6));
        (array.to_vec(), sum, literal)
    }

    #[epochsentry::nested]
    pub fn parameters(
        #[epochsentry::before(1.0)] _a: Missing,
        #[epochsentry::since(1.0)] b: u8,
    ) -> u8 {
        let closure =
            |#[epochsentry::before(1.0)] _a: Missing, #[epochsentry::since(1.0)] b: u8| b;
        closure(b) + 1
    }

    #[epochsentry::nested]
    pub fn generic<
        #[epochsentry::since(1.0)] 'a,
        #[epochsentry::before(1.0)] T,
        #[epochsentry::since(1.0)] U: Default,
        #[epochsentry::before(1.0)] const M: Missing,
        #[epochsentry::since(1.0)] const N: usize,
    >(
        x: &'a u8,
        y: &u8,
    ) -> (U, &'a u8) {
        (U::default(), if N > usize::from(*y) { x } else { &0 })
    }

    #[epochsentry::nested]
    pub trait Trait {
        #[epochsentry::since(1.0)]
        fn provided(&self) -> u8 {
            1
        }
        #[epochsentry::before(1.0)]
        fn required(&self) -> Missing;
    }

    #[epochsentry::nested]
    impl Trait for Named {
        #[epochsentry::before(1.0)]
        fn provided(&self) -> u8 {
            2
        }
    }

    #[epochsentry::nested]
    impl Named {
        #[epochsentry::since(1.0)]
        pub fn method(&self, #[epochsentry::before(1.0)] _a: Missing, b: u8) -> u8 {
            self.kept + b
        }
        #[epochsentry::before(1.0)]
        pub fn method(&self) -> Missing {}
    }

    #[epochsentry::nested]
    macro_rules! made {
        () => {
            #[epochsentry::before(1.0)]
            pub const MADE: &str = "dropped";
            #[epochsentry::since(1.0)]
            pub const MADE: &str = "kept";
        };
    }
    made!();

    // Beside the item attributes, in either order: `since` keeps the item with `nested` on
    // it; `nested` leaves `attr(.., const)` to the `attr` macro.
    #[epochsentry::since(1.0)]
    #[epochsentry::nested]
    pub fn after_since() -> u8 {
        #[epochsentry::before(1.0)]
        let x = 0;
        #[epochsentry::since(1.0)]
        let x = 1;
        x
    }

    #[epochsentry::nested]
    #[epochsentry::attr(since(1.0), const)]
    pub fn made_const() -> u8 {
        #[epochsentry::since(1.0)]
        let x = 2;
        x
    }

    #[epochsentry::nested]
    pub mod inline {
        #[epochsentry::since(1.0)]
        pub const INNER: &str = "kept";
        #[epochsentry::before(1.0)]
        pub const INNER: &str = "dropped";
    }

    // The library's name only in the fragments of a `macro_rules!` call, which reach `nested`
    // inside invisible groups.
    macro_rules! fragments {
        ($kept:meta, $dropped:path) => {
            #[epochsentry::nested]
            pub struct Fragments {
                #[$kept]
                pub kept: u8,
                #[$dropped(1.0)]
                pub dropped: Missing,
            }
        };
    }
    fragments!(epochsentry::since(1.0), epochsentry::before);
}

#[test]
fn nested_keeps_exactly_the_fields_variants_and_items_whose_selector_holds() {
    use nested::*;
    assert_eq!(
        format!("{:?}", Named::default()),
        "Named { kept: 0, new: 0 }"
    );
    assert_eq!(format!("{:?}", Tuple(7)), "Tuple(7)");
    assert_eq!(Tuple(7).0, 7);
    assert_eq!(Variant::default(), Variant::Second);
    assert_ne!(Variant::First, Variant::Second);
    assert_eq!(Named::default().provided(), 1);
    assert_eq!(Named::default().method(3), 3);
    assert_eq!((MADE, inline::INNER), ("kept", "kept"));
    const MADE_CONST: u8 = made_const();
    assert_eq!((after_since(), MADE_CONST), (1, 2));
    assert_eq!(Fragments { kept: 7 }.kept, 7);
}

#[test]
fn nested_keeps_exactly_the_arms_statements_expressions_and_parameters_whose_selector_holds() {
    use nested::*;
    assert_eq!((arm(0), arm(1)), ("kept", "other"));
    assert_eq!(channel(), reported_channel());
    assert_eq!(under_test(), "test");
    assert_eq!(statements(), [1, 2, 3]);
    assert_eq!(kept_tail(), 5);
    let unit: () = dropped_tail();
    assert_eq!(unit, ());
    let (array, sum, literal) = expressions();
    assert_eq!(
        (array, sum, literal.kept, literal.new),
        (vec![1, 3], 3, 1, 2)
    );
    assert_eq!(parameters(4), 5);
    assert_eq!(generic::<u8, 3>(&1, &2), (0, &1));
}
