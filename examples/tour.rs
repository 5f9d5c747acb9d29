//! A tour of the macros: each item below exists in the variants a real crate would
//! write, and the program prints which of them this compiler got.
//!
//! Run it with `cargo run --example tour` (and `cargo +nightly run --example tour`).

/// The newest of the listed releases that the compiler has reached.
macro_rules! newest_release {
    ($($release:literal)*) => {{
        let mut newest = "older than 1.0";
        $(if epochsentry::cfg!(since($release)) {
            newest = stringify!($release);
        })*
        newest
    }};
}

fn channel() -> &'static str {
    // Named first: clippy sees each `cfg!` as the `true` or `false` it becomes, and two
    // equal literals in one `if` chain would read to it as a repeated condition.
    const STABLE: bool = epochsentry::cfg!(stable);
    const BETA: bool = epochsentry::cfg!(beta);
    const DATED: bool = epochsentry::cfg!(before(2999 - 12 - 31));
    if STABLE {
        "stable"
    } else if BETA {
        "beta"
    } else if DATED {
        "nightly"
    } else {
        "dev (a compiler on no release channel: taken as newer than every nightly)"
    }
}

// An item for old compilers and its replacement for new ones.
#[epochsentry::since(1.80)]
fn lazy_global() -> &'static str {
    static GREETING: std::sync::LazyLock<String> =
        std::sync::LazyLock::new(|| "std::sync::LazyLock".into());
    &GREETING
}

#[epochsentry::before(1.80)]
fn lazy_global() -> &'static str {
    "a hand-written once-cell (std::sync::LazyLock is 1.80+)"
}

// Made `const` only where the compiler allows `const fn` with loops.
#[epochsentry::attr(since(1.46), const)]
fn triangle(n: u64) -> u64 {
    let mut sum = 0;
    let mut i = 0;
    while i <= n {
        sum += i;
        i += 1;
    }
    sum
}

struct Toolchain;

impl Toolchain {
    // A method kept only on nightly, with a fallback everywhere else.
    #[epochsentry::nightly]
    fn features(&self) -> &'static str {
        "nightly: unstable features are available"
    }

    #[epochsentry::not(nightly)]
    fn features(&self) -> &'static str {
        "stable or beta: stable features only"
    }
}

#[epochsentry::stable]
const RELEASE_KIND: &str = "a stable release";
#[epochsentry::beta]
const RELEASE_KIND: &str = "a beta release";
#[epochsentry::nightly]
const RELEASE_KIND: &str = "a nightly or dev build";

#[epochsentry::any(beta, nightly)]
const PRE_RELEASE: bool = true;
#[epochsentry::all(stable)]
const PRE_RELEASE: bool = false;

// `#[must_use]` added where the compiler has it on functions (1.27).
#[epochsentry::attr(since(1.27), must_use)]
fn checked_half(n: u32) -> Option<u32> {
    if n % 2 == 0 {
        Some(n / 2)
    } else {
        None
    }
}

// A type picked where no attribute can go: an argument of `Vec`. The lint for APIs newer
// than the crate's `rust-version` sees through `cfg_select!`; the allow goes on the item.
#[allow(clippy::incompatible_msrv)]
type Cells = Vec<
    epochsentry::cfg_select! {
        since(1.70) => std::cell::OnceCell<u8>,
        _ => Option<u8>,
    },
>;

// A version and a target condition in one selector: epochsentry decides the version, the
// compiler the `cfg` part, where the version leaves leave it.
const WIDE_ATOMICS: bool = epochsentry::cfg!(all(since(1.60), cfg(target_has_atomic = "64")));

// Selectors inside items, on a field, a struct literal's field and a statement, where the
// compiler runs no attribute macro: `nested` turns them into the `#[cfg]` it applies itself.
#[epochsentry::nested]
struct Cell {
    value: u8,
    #[epochsentry::since(1.70)]
    once_cell: &'static str,
}

#[epochsentry::nested]
impl Cell {
    fn new() -> Cell {
        Cell {
            value: 1,
            #[epochsentry::since(1.70)]
            once_cell: "std::cell::OnceCell",
        }
    }

    fn describe(&self) -> String {
        let mut text = format!("value {}", self.value);
        #[epochsentry::since(1.70)]
        text.push_str(&format!(", a field for {}", self.once_cell));
        text
    }
}

fn main() {
    let newest = newest_release!(
        1.0 1.10 1.20 1.27 1.31 1.40 1.46 1.50 1.56 1.60 1.65 1.70 1.75 1.80 1.85 1.88 1.90
        1.91 1.92 1.93 1.94 1.95 1.96 1.97 1.98 1.99 1.100 1.101 1.102 1.103 1.104 1.105
    );
    println!(
        "epochsentry saw: {}, channel {} ({})",
        newest,
        channel(),
        RELEASE_KIND
    );
    println!("  since/before   lazy_global: {}", lazy_global());
    println!(
        "  attr(const)    triangle(10) = {}, a const fn: {}",
        triangle(10),
        epochsentry::cfg!(since(1.46))
    );
    println!(
        "  nightly/not    Toolchain::features: {}",
        Toolchain.features()
    );
    println!("  any/all        pre-release compiler: {}", PRE_RELEASE);
    println!(
        "  attr(must_use) checked_half(8) = {:?}, #[must_use] added: {}",
        checked_half(8),
        epochsentry::cfg!(since(1.27))
    );
    let cells: Cells = vec![Default::default()];
    println!("  cfg_select     Vec of cells: {:?}", cells);
    println!(
        "  cfg leaf       since(1.60) and 64-bit atomics: {}",
        WIDE_ATOMICS
    );
    println!("  nested         Cell: {}", Cell::new().describe());
}
