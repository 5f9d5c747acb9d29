//! Captures the report of the compiler that builds this crate (`$RUSTC -vV`) for the
//! C++ core, which reads the compiler version from it, and compiles the core.

use std::env;
use std::fmt::Write;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{self, Child, Command};

#[path = "src/report.rs"]
mod report;
#[path = "src/report_literal.rs"]
mod report_literal;

/// The core's optimisation level in a profile that leaves it at 0, as cargo's profiles do
/// for proc macros: the least that a clean build and the expansions of a debug build cost
/// together (measured in bench/RESULTS.md). `CXXFLAGS` come after it.
const CORE_OPT_LEVEL: &str = "g";

/// Most translation units compiled at once: each parses the standard headers again, and
/// past 8 units the compile on 15 cores got no faster.
const MAX_UNITS: usize = 8;

/// The core's list of the macros it runs, in `src`.
const MACRO_LIST: &str = "macros.def";

fn main() {
    let root = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("cargo sets it"));
    let src = root.join("src");
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("cargo sets OUT_DIR"));
    let report = compiler_report();
    write(
        &out_dir.join("rustc_report.inc"),
        &report_literal::cxx_string_literal(&report),
    );
    write(
        &out_dir.join("registered_macros.rs"),
        &registered_macros(&src.join(MACRO_LIST)),
    );
    write(&out_dir.join("wire_tables.rs"), &wire_tables(&src));
    compile_core(&src, &out_dir);
    println!("cargo:rerun-if-changed=build.rs");
    // The directory too, so that a new source file is compiled.
    println!("cargo:rerun-if-changed={}", src.display());
    println!("cargo:rerun-if-env-changed=CXX");
    println!("cargo:rerun-if-env-changed=CXXFLAGS");
}

/// Stops the build with one sentence on stderr, which cargo shows as the reason.
fn fail(sentence: String) -> ! {
    eprintln!("error: {}", sentence);
    process::exit(1);
}

fn compiler_report() -> Vec<u8> {
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let shown = Path::new(&rustc).display().to_string();
    let output = match Command::new(&rustc).arg("-vV").output() {
        Ok(output) => output,
        Err(err) => fail(format!(
            "epochsentry could not run `{} -vV`: {}",
            shown, err
        )),
    };
    let text = String::from_utf8_lossy(&output.stdout);
    if !output.status.success() {
        fail(format!(
            "epochsentry needs the compiler version, but `{} -vV` failed ({}) and printed: {}{}",
            shown,
            output.status,
            text.trim(),
            String::from_utf8_lossy(&output.stderr).trim()
        ));
    }
    match report::release(&text) {
        None => fail(format!(
            "epochsentry needs the compiler version, but `{} -vV` printed no `release:` line: {}",
            shown,
            text.trim()
        )),
        Some(release) if !report::is_version(release) => fail(format!(
            "epochsentry needs the compiler version, but the `release:` line of `{} -vV` \
             names no version like 1.80.0: `{}`",
            shown, release
        )),
        Some(_) => output.stdout,
    }
}

fn read(path: &Path) -> String {
    fs::read_to_string(path).unwrap_or_else(|err| {
        fail(format!(
            "epochsentry could not read {}: {}",
            path.display(),
            err
        ))
    })
}

fn write(path: &Path, text: &str) {
    fs::write(path, text).unwrap_or_else(|err| {
        fail(format!(
            "epochsentry could not write {}: {}",
            path.display(),
            err
        ))
    });
}

/// A macro registered in src/lib.rs: its name and whether it is an attribute.
struct Registered {
    name: String,
    attribute: bool,
}

/// The lines `EPOCHSENTRY_MACRO(Enumerator, "name", kind, expansion)` of the core's list.
fn read_macro_list(path: &Path) -> Vec<Registered> {
    let list = read(path);
    let mut macros = Vec::new();
    for line in list
        .lines()
        .filter(|line| line.starts_with("EPOCHSENTRY_MACRO("))
    {
        let fields: Vec<&str> = line["EPOCHSENTRY_MACRO(".len()..]
            .trim_end_matches(')')
            .split(',')
            .map(str::trim)
            .collect();
        let attribute = match fields.get(2) {
            Some(&"attribute") => true,
            Some(&"function") => false,
            _ => fail(format!("{}: no kind in `{}`", path.display(), line)),
        };
        let name = fields[1].trim_matches('"').to_string();
        macros.push(Registered { name, attribute });
    }
    macros
}

/// `registered_macros!`, through which src/lib.rs registers the crate's macros. Its one
/// rule takes the macros of the core's list, in its order, each as `attribute NAME;` or
/// `function NAME;` after its documentation, and defines their functions; any other table
/// matches no rule, and the compiler points at the first entry that differs.
fn registered_macros(list: &Path) -> String {
    println!("cargo:rerun-if-changed={}", list.display());
    let mut table = String::new();
    let mut functions = String::new();
    for Registered { name, attribute } in read_macro_list(list) {
        let (kind, signature, input, item) = if attribute {
            (
                "attribute",
                "#[proc_macro_attribute]\n        pub fn {}(args: TokenStream, item: TokenStream)",
                "args",
                "item",
            )
        } else {
            (
                "function",
                "#[proc_macro]\n        pub fn {}(input: TokenStream)",
                "input",
                "TokenStream::new()",
            )
        };
        writeln!(table, "        $(#[${}:meta])* {} {};", name, kind, name).expect("a String");
        writeln!(
            functions,
            "        $(#[${name}])*\n        {signature} -> TokenStream {{\n            \
             crate::bridge::expand(\"{name}\", {input}, {item})\n        }}",
            name = name,
            signature = signature.replace("{}", &name),
            input = input,
            item = item
        )
        .expect("a String");
    }
    format!(
        "// Made by build.rs from src/{}.\nmacro_rules! registered_macros {{\n    (\n{}    ) => {{\n{}    }};\n}}\n",
        MACRO_LIST, table, functions
    )
}

/// The C++ enums whose values cross the bridge, each with the header that declares it.
const WIRE_ENUMS: [(&str, &str); 5] = [
    ("abi.hpp", "Status"),
    ("wire.hpp", "InputTag"),
    ("wire.hpp", "OutputTag"),
    ("proc_macro.hpp", "Delimiter"),
    ("proc_macro.hpp", "Spacing"),
];

/// The wire's enums as Rust enums of the same names and values, for bridge.rs: a value
/// added, renamed or removed on the C++ side changes the Rust side with it, and bridge.rs's
/// matches over them, which have no catch-all arm, stop compiling until it follows.
fn wire_tables(src: &Path) -> String {
    let mut tables = String::new();
    for &(header, name) in WIRE_ENUMS.iter() {
        let path = src.join(header);
        let text = read(&path);
        let values = enumerators(&text, name).unwrap_or_else(|| {
            fail(format!(
                "epochsentry's {} declares no `enum class {} : std::uint8_t {{ ... }};`",
                header, name
            ))
        });
        rust_enum(&mut tables, name, &values);
    }
    tables
}

/// The enumerators of `enum class NAME : std::uint8_t { A, B };`, which take their
/// values in order from 0.
fn enumerators<'a>(text: &'a str, name: &str) -> Option<Vec<&'a str>> {
    let start = text.find(&format!("enum class {} : std::uint8_t {{", name))?;
    let body = &text[start..];
    let body = &body[body.find('{')? + 1..body.find('}')?];
    let values: Vec<&str> = body
        .split(',')
        .map(str::trim)
        .filter(|value| !value.is_empty())
        .collect();
    let plain = values
        .iter()
        .all(|value| value.chars().all(|c| c.is_ascii_alphanumeric() || c == '_'));
    if plain && !values.is_empty() {
        Some(values)
    } else {
        None
    }
}

fn rust_enum(out: &mut String, name: &str, values: &[&str]) {
    let variants: String = values
        .iter()
        .map(|value| format!("    {},\n", value))
        .collect();
    let arms: String = values
        .iter()
        .enumerate()
        .map(|(index, value)| format!("            {} => Some({}::{}),\n", index, name, value))
        .collect();
    out.push_str(&format!(
        "#[derive(Clone, Copy)]\n#[repr(u8)]\npub enum {name} {{\n{variants}}}\n\n\
         impl {name} {{\n    pub fn from_u8(value: u8) -> Option<{name}> {{\n        \
         match value {{\n{arms}            _ => None,\n        }}\n    }}\n}}\n\n",
        name = name,
        variants = variants,
        arms = arms
    ));
}

/// Compiles the core as a few translation units at once. cc finds the compiler and its
/// flags and archives the objects; the compilers are started here, since cc runs them one
/// after another unless its `parallel` feature adds crates that cost more than they save.
fn compile_core(src: &Path, out_dir: &Path) {
    let sources = files_with_extension(src, "cpp");
    for path in sources.iter().chain(&files_with_extension(src, "hpp")) {
        println!("cargo:rerun-if-changed={}", path.display());
    }
    let mut build = cc::Build::new();
    build.cpp(true).include(out_dir);
    // A profile that optimises proc macros keeps its level.
    if env::var("OPT_LEVEL").unwrap_or_default() == "0" {
        build.opt_level_str(CORE_OPT_LEVEL);
    }
    let compiler = build.get_compiler();
    let compiles: Vec<_> = write_units(&sources, out_dir)
        .iter()
        .map(|unit| start_compile(&compiler, unit))
        .collect();
    // Every compiler is waited for before a failure stops the build.
    let mut failed = false;
    for (object, mut child) in compiles {
        failed |= !child.wait().ok().map_or(false, |status| status.success());
        build.object(object);
    }
    if failed {
        fail(format!(
            "epochsentry's C++ core did not compile with `{}` (its messages are above)",
            compiler.path().display()
        ));
    }
    build.compile("epochsentry_core");
}

/// The sources as translation units of `#include`s, one for each job that cargo runs, up to
/// MAX_UNITS: one unit parses the standard headers once, several share the core's own
/// code among cores.
fn write_units(sources: &[PathBuf], out_dir: &Path) -> Vec<PathBuf> {
    let jobs = env::var("NUM_JOBS").ok().and_then(|jobs| jobs.parse().ok());
    let units = split(sources, jobs.unwrap_or(1).max(1).min(MAX_UNITS));
    let mut paths = Vec::new();
    for (index, unit) in units.iter().enumerate() {
        let path = out_dir.join(format!("epochsentry_core_{}.cpp", index));
        let text: String = unit
            .iter()
            .map(|source| format!("#include \"{}\"\n", source.display()))
            .collect();
        write(&path, &text);
        paths.push(path);
    }
    paths
}

fn start_compile(compiler: &cc::Tool, unit: &Path) -> (PathBuf, Child) {
    let object = unit.with_extension("o");
    let mut command = compile_command(compiler, unit, &object);
    println!("running: {:?}", command);
    match command.spawn() {
        Ok(child) => (object, child),
        Err(err) => fail(format!(
            "epochsentry could not run the C++ compiler `{}`: {}",
            compiler.path().display(),
            err
        )),
    }
}

/// cc's command with the language standard, unless the user's `CXXFLAGS` name one.
fn compile_command(compiler: &cc::Tool, unit: &Path, object: &Path) -> Command {
    let msvc = compiler.is_like_msvc();
    let mut command = compiler.to_command();
    let chosen = |arg: &std::ffi::OsString| {
        let arg = arg.to_string_lossy();
        arg.starts_with("-std=") || arg.starts_with("/std:") || arg.starts_with("-std:")
    };
    if !compiler.args().iter().any(chosen) {
        command.arg(if msvc { "/std:c++17" } else { "-std=c++17" });
    }
    if msvc {
        command.arg(format!("-Fo{}", object.display()));
    } else {
        command.arg("-o").arg(object);
    }
    command.arg("-c").arg(unit);
    command
}

/// The sources, in their order, cut into at most `count` runs of about equal size.
fn split(sources: &[PathBuf], count: usize) -> Vec<&[PathBuf]> {
    let sizes: Vec<u64> = sources
        .iter()
        .map(|path| fs::metadata(path).map(|meta| meta.len()).unwrap_or(0))
        .collect();
    let total: u64 = sizes.iter().sum();
    let (mut units, mut start, mut done) = (Vec::new(), 0, 0);
    for (index, size) in sizes.iter().enumerate() {
        done += size;
        // The unit ends where the sizes so far reach its share of the total.
        if done * count as u64 >= total * (units.len() as u64 + 1) {
            units.push(&sources[start..=index]);
            start = index + 1;
        }
    }
    units
}

/// The core's files in `src` with that extension, in a fixed order.
fn files_with_extension(src: &Path, extension: &str) -> Vec<PathBuf> {
    let mut files: Vec<PathBuf> = fs::read_dir(src)
        .expect("the crate's src directory")
        .map(|entry| entry.expect("an entry of src").path())
        .filter(|path| path.extension().map_or(false, |ext| ext == extension))
        .collect();
    files.sort();
    files
}
