//! Captures the report of the compiler that builds this crate (`$RUSTC -vV`) for the
//! C++ core, which reads the compiler version from it, and compiles the core.
//!
//! Every clean build of a dependent compiles this script before the crate, and cargo builds
//! it unoptimised, one code unit for each module of the standard library whose generic code
//! it uses. So it is written in plain loops over slices and strings, with as few closures,
//! iterator adapters and element types as it can: each costs the compile, and a sort alone
//! cost 10% of it (bench/RESULTS.md).

use std::env;
use std::fs;
use std::io;
use std::path::{Path, PathBuf};
use std::process::{self, Child, Command, Stdio};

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

/// What each core source costs the C++ compiler beyond the headers it includes, and what
/// those headers cost, in millions of instructions (g++ 12 at `-Og`, measured by
/// `bench/unit_costs.py`, which prints these rows): its size says little of it, since a
/// source's templates and the inline code it calls from the headers cost more than its own
/// lines. The units are dealt by these costs.
const UNIT_COSTS: [(&str, usize, usize); 23] = [
    ("expr.cpp", 811, 549),
    ("wire.cpp", 639, 477),
    ("select.cpp", 622, 538),
    ("proc_macro.cpp", 605, 435),
    ("nested.cpp", 576, 452),
    ("rewrite.cpp", 531, 554),
    ("ffi.cpp", 509, 503),
    ("expand.cpp", 366, 541),
    ("condition.cpp", 264, 537),
    ("attr.cpp", 238, 540),
    ("constfn.cpp", 223, 440),
    ("entry.cpp", 200, 542),
    ("token.cpp", 195, 441),
    ("bound.cpp", 193, 462),
    ("error.cpp", 191, 440),
    ("iter.cpp", 171, 436),
    ("date.cpp", 148, 457),
    ("version.cpp", 133, 517),
    ("release.cpp", 132, 458),
    ("argument.cpp", 123, 474),
    ("eval.cpp", 100, 537),
    ("time.cpp", 76, 472),
    ("owned.cpp", 73, 306),
];

/// The core's list of the macros it runs, in `src`.
const MACRO_LIST: &str = "macros.def";

/// The compiler's report as a C++ literal, in `OUT_DIR`, where the core includes it.
const REPORT: &str = "rustc_report.inc";

fn main() {
    let root = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("cargo sets it"));
    let src = root.join("src");
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("cargo sets OUT_DIR"));
    // The compiler takes tens of milliseconds to report; the units that do not include the
    // report compile meanwhile. Until the report is accepted nothing goes to stdout, so
    // that a refused one stops the build with its sentence alone.
    let rustc = compiler_path();
    let asked = ask_report(&rustc);
    let mut core = Core::start(&src, &out_dir);
    let report = match read_report(&rustc, asked) {
        Ok(report) => report,
        Err(sentence) => core.stop(sentence),
    };
    core.write(
        &out_dir.join(REPORT),
        &report_literal::cxx_string_literal(&report),
    );
    core.start_rest();
    // A millisecond's work, after the compilers end, so that none outlives a failure here.
    core.finish();
    write(
        &out_dir.join("registered_macros.rs"),
        &registered_macros(&src.join(MACRO_LIST)),
    );
    write(&out_dir.join("wire_tables.rs"), &wire_tables(&src));
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-env-changed=CXX");
    println!("cargo:rerun-if-env-changed=CXXFLAGS");
}

/// Stops the build with one sentence on stderr, which cargo shows as the reason.
fn fail(sentence: String) -> ! {
    eprintln!("error: {}", sentence);
    process::exit(1);
}

fn compiler_path() -> PathBuf {
    match env::var_os("RUSTC") {
        Some(rustc) => PathBuf::from(rustc),
        None => PathBuf::from("rustc"),
    }
}

/// `rustc -vV` started, its output to be read by `read_report`.
fn ask_report(rustc: &Path) -> Child {
    let mut command = Command::new(rustc);
    command
        .arg("-vV")
        .stdout(Stdio::piped())
        .stderr(Stdio::piped());
    match command.spawn() {
        Ok(child) => child,
        Err(err) => fail(could_not("run `", rustc, " -vV`", &err)),
    }
}

/// The report, or the sentence that refuses it.
fn read_report(rustc: &Path, asked: Child) -> Result<Vec<u8>, String> {
    let output = match asked.wait_with_output() {
        Ok(output) => output,
        Err(err) => return Err(could_not("run `", rustc, " -vV`", &err)),
    };
    let text = String::from_utf8_lossy(&output.stdout);
    if !output.status.success() {
        return Err(format!(
            "epochsentry needs the compiler version, but `{} -vV` failed ({}) and printed: {}{}",
            rustc.display(),
            output.status,
            text.trim(),
            String::from_utf8_lossy(&output.stderr).trim()
        ));
    }
    match report::release(&text) {
        None => Err(format!(
            "epochsentry needs the compiler version, but `{} -vV` printed no `release:` line: {}",
            rustc.display(),
            text.trim()
        )),
        Some(release) if !report::is_version(release) => Err(format!(
            "epochsentry needs the compiler version, but the `release:` line of `{} -vV` \
             names no version like 1.80.0: `{}`",
            rustc.display(),
            release
        )),
        Some(_) => Ok(output.stdout),
    }
}

fn read(path: &Path) -> String {
    match fs::read_to_string(path) {
        Ok(text) => text,
        Err(err) => fail(could_not("read ", path, "", &err)),
    }
}

fn write(path: &Path, text: &str) {
    if let Err(sentence) = written(path, text) {
        fail(sentence);
    }
}

fn written(path: &Path, text: &str) -> Result<(), String> {
    match fs::write(path, text) {
        Ok(()) => Ok(()),
        Err(err) => Err(could_not("write ", path, "", &err)),
    }
}

/// `epochsentry could not ACTION PATH AFTER: ERR`, the sentence of every file and program
/// that failed, made by one template: each costs the script's compile.
fn could_not(action: &str, path: &Path, after: &str, err: &io::Error) -> String {
    format!(
        "epochsentry could not {}{}{}: {}",
        action,
        path.display(),
        after,
        err
    )
}

/// `registered_macros!`, through which src/lib.rs registers the crate's macros, from the
/// lines `EPOCHSENTRY_MACRO(Enumerator, "name", kind, expansion, arguments)` of the core's
/// list. Its one rule takes the macros of the list, in its order, each as `attribute NAME;`
/// or `function NAME;` after its documentation, and defines their functions, each of which
/// calls the bridge with its line's place in the list, the value of its `entry::Macro`, and
/// its `arguments`; any other table matches no rule, and the compiler points at the first
/// entry that differs.
fn registered_macros(list: &Path) -> String {
    let mut table = String::new();
    let mut functions = String::new();
    // The macro's place in the list, the value of its `entry::Macro`.
    let mut index = 0;
    for line in read(list).split('\n') {
        let line = line.trim_end();
        if !line.starts_with("EPOCHSENTRY_MACRO(") {
            continue;
        }
        let mut fields = line["EPOCHSENTRY_MACRO(".len()..]
            .trim_end_matches(')')
            .split(',');
        let (name, kind) = match (fields.next(), fields.next(), fields.next()) {
            (Some(_), Some(name), Some(kind)) => (name.trim().trim_matches('"'), kind.trim()),
            _ => ("", ""),
        };
        let arguments = match fields.nth(1) {
            Some(field) => field.trim(),
            None => "",
        };
        let arguments = match arguments {
            "asked" => "Asked",
            "read" => "Read",
            _ => malformed(list, "arguments", line),
        };
        let (attribute, parameters, input, item) = match kind {
            "attribute" => (
                "proc_macro_attribute",
                "args: TokenStream, item: TokenStream",
                "args",
                "item",
            ),
            "function" => (
                "proc_macro",
                "input: TokenStream",
                "input",
                "TokenStream::new()",
            ),
            _ => malformed(list, "kind", line),
        };
        table.push_str(&format!(
            "        $(#[${}:meta])* {} {};\n",
            name, kind, name
        ));
        functions.push_str(&format!(
            "        $(#[${name}])*\n        #[{attribute}]\n        pub fn {name}({parameters}) \
             -> TokenStream {{\n            crate::bridge::expand({index}, crate::bridge::Arguments::{arguments}, {input}, \
             {item})\n        }}\n",
            name = name,
            index = index,
            arguments = arguments,
            attribute = attribute,
            parameters = parameters,
            input = input,
            item = item
        ));
        index += 1;
    }
    format!(
        "// Made by build.rs from src/{}.\nmacro_rules! registered_macros {{\n    (\n{}    ) => {{\n{}    }};\n}}\n",
        MACRO_LIST, table, functions
    )
}

fn malformed(list: &Path, missing: &str, line: &str) -> ! {
    fail(format!("{}: no {} in `{}`", list.display(), missing, line))
}

/// The C++ enums whose values cross the bridge, each with the header that declares it.
const WIRE_ENUMS: [(&str, &str); 6] = [
    ("abi.hpp", "Status"),
    ("wire.hpp", "InputTag"),
    ("wire.hpp", "Emptiness"),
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
        let text = read(&src.join(header));
        if !rust_enum(&mut tables, &text, name) {
            fail(format!(
                "epochsentry's {} declares no `enum class {} : std::uint8_t {{ ... }};`",
                header, name
            ));
        }
    }
    tables
}

/// Appends the Rust enum of `enum class NAME : std::uint8_t { A, B };` in `text`, whose
/// enumerators take their values in order from 0; false if there is none, or one of its
/// enumerators is more than a name.
fn rust_enum(out: &mut String, text: &str, name: &str) -> bool {
    let start = match text.find(&format!("enum class {} : std::uint8_t {{", name)) {
        Some(start) => start,
        None => return false,
    };
    let body = &text[start..];
    let body = match (body.find('{'), body.find('}')) {
        (Some(open), Some(close)) => &body[open + 1..close],
        _ => return false,
    };
    let mut variants = String::new();
    let mut arms = String::new();
    let mut count = 0;
    for value in body.split(',') {
        let value = value.trim();
        if value.is_empty() {
            continue;
        }
        for byte in value.bytes() {
            if !byte.is_ascii_alphanumeric() && byte != b'_' {
                return false;
            }
        }
        variants.push_str(&format!("    {},\n", value));
        arms.push_str(&format!(
            "            {} => Some({}::{}),\n",
            count, name, value
        ));
        count += 1;
    }
    if count == 0 {
        return false;
    }
    out.push_str(&format!(
        "#[repr(u8)]\npub enum {name} {{\n{variants}}}\n\n\
         impl {name} {{\n    pub fn from_u8(value: u8) -> Option<{name}> {{\n        \
         match value {{\n{arms}            _ => None,\n        }}\n    }}\n}}\n\n",
        name = name,
        variants = variants,
        arms = arms
    ));
    true
}

/// cc's build of the core; `quiet` keeps cc's own lines off stdout. Each call makes a build
/// of its own, since clones share cc's record of what it has looked up and printed.
fn configured(out_dir: &Path, quiet: bool) -> cc::Build {
    let mut build = cc::Build::new();
    build.cpp(true).include(out_dir).cargo_metadata(!quiet);
    // A profile that optimises proc macros keeps its level.
    if env::var("OPT_LEVEL").unwrap_or_default() == "0" {
        build.opt_level_str(CORE_OPT_LEVEL);
    }
    build
}

/// The core compiled as a few translation units at once. cc finds the compiler and its flags
/// and archives the objects; the compilers are started here, since cc runs them one after
/// another unless its `parallel` feature adds crates that cost more than they save. The
/// units that include the compiler's report start once it is written, the others at once.
struct Core {
    build: cc::Build,
    out_dir: PathBuf,
    units: Vec<Unit>,
    /// What stdout is to say once the report is accepted: the files that are reasons to
    /// build again and the compiles already started.
    held: String,
}

impl Core {
    fn start(src: &Path, out_dir: &Path) -> Core {
        let mut held = String::new();
        let sources = core_sources(src, &mut held);
        let jobs: usize = match env::var("NUM_JOBS") {
            Ok(jobs) => jobs.parse().unwrap_or(1),
            Err(_) => 1,
        };
        let mut core = Core {
            build: configured(out_dir, false),
            out_dir: out_dir.to_path_buf(),
            units: deal(sources, jobs.max(1).min(MAX_UNITS)),
            held,
        };
        let compiler = configured(out_dir, true).get_compiler();
        core.start_units(&compiler, false);
        core
    }

    /// Starts the units that include the report, which must be written by now, with the
    /// compiler of the build that prints cc's lines.
    fn start_rest(&mut self) {
        print!("{}", self.held);
        let compiler = self.build.get_compiler();
        self.start_units(&compiler, true);
    }

    fn start_units(&mut self, compiler: &cc::Tool, reading_report: bool) {
        for index in 0..self.units.len() {
            if self.units[index].reads_report != reading_report {
                continue;
            }
            let path = unit_file(&self.out_dir, index, "cpp");
            if let Err(sentence) = written(&path, &self.units[index].text) {
                self.stop(sentence);
            }
            let object = unit_file(&self.out_dir, index, "o");
            let mut command = compile_command(compiler, &path, &object);
            let line = format!("running: {:?}\n", command);
            if reading_report {
                print!("{}", line);
            } else {
                self.held.push_str(&line);
            }
            match command.spawn() {
                Ok(child) => self.units[index].compile = Some(child),
                Err(err) => self.stop(could_not(
                    "run the C++ compiler `",
                    compiler.path(),
                    "`",
                    &err,
                )),
            }
        }
    }

    fn write(&mut self, path: &Path, text: &str) {
        if let Err(sentence) = written(path, text) {
            self.stop(sentence);
        }
    }

    /// Waits for every compiler started, so that none outlives the build script, and
    /// stops the build with `sentence`.
    fn stop(&mut self, sentence: String) -> ! {
        self.wait();
        fail(sentence)
    }

    /// Whether every compiler started succeeded.
    fn wait(&mut self) -> bool {
        let mut succeeded = true;
        for unit in &mut self.units {
            if let Some(child) = &mut unit.compile {
                match child.wait() {
                    Ok(status) if status.success() => {}
                    _ => succeeded = false,
                }
            }
        }
        succeeded
    }

    /// Waits for the compilers and has cc archive the objects, which prints the link lines.
    fn finish(mut self) {
        if !self.wait() {
            fail(format!(
                "epochsentry's C++ core did not compile with `{}` (its messages are above)",
                self.build.get_compiler().path().display()
            ));
        }
        for index in 0..self.units.len() {
            self.build.object(unit_file(&self.out_dir, index, "o"));
        }
        self.build.compile("epochsentry_core");
    }
}

/// The core's `.cpp` files in `src`, each a unit of its own; each of its files (and the
/// list of its macros) is also a reason to build again, said in `watched` for stdout.
fn core_sources(src: &Path, watched: &mut String) -> Vec<Unit> {
    // The directory too, so that a new source file is compiled.
    watch(watched, src);
    let entries = match fs::read_dir(src) {
        Ok(entries) => entries,
        Err(err) => fail(could_not("read ", src, "", &err)),
    };
    let mut sources = Vec::new();
    for entry in entries {
        let path = match entry {
            Ok(entry) => entry.path(),
            Err(err) => fail(could_not("read ", src, "", &err)),
        };
        let (cpp, core_file) = match path.extension() {
            Some(extension) => (
                extension == "cpp",
                extension == "cpp" || extension == "hpp" || extension == "def",
            ),
            None => (false, false),
        };
        if core_file {
            watch(watched, &path);
        }
        if cpp {
            let text = read(&path);
            let (cost, headers) = costs(&path, &text);
            sources.push(Unit {
                text: format!("#include \"{}\"\n", path.display()),
                cost,
                headers,
                reads_report: text.contains(REPORT),
                compile: None,
            });
        }
    }
    sources
}

/// The costs of the source at `path` and of its headers in `UNIT_COSTS`. A source not
/// measured there costs a tenth of the bytes of its lines that hold code, about what a byte
/// costs in the sources measured (a blank line or a comment costs the compiler next to
/// nothing), and its headers are taken to be those of the unit it joins.
fn costs(path: &Path, source: &str) -> (usize, usize) {
    if let Some(name) = path.file_name() {
        for &(measured, cost, headers) in UNIT_COSTS.iter() {
            if name == measured {
                return (cost, headers);
            }
        }
    }
    let mut bytes = 0;
    for line in source.split('\n') {
        let code = line.trim();
        if !code.is_empty() && !code.starts_with("//") {
            bytes += line.len() + 1;
        }
    }
    (bytes / 10, 0)
}

fn watch(watched: &mut String, path: &Path) {
    watched.push_str(&format!("cargo:rerun-if-changed={}\n", path.display()));
}

/// A translation unit of `#include`s: what the sources it includes cost to compile beyond
/// their headers, what the costliest of their headers cost, whether one of the sources
/// includes the compiler's report, and its compiler once started.
struct Unit {
    text: String,
    cost: usize,
    headers: usize,
    reads_report: bool,
    compile: Option<Child>,
}

/// The sources, each a unit of one, dealt into at most `count` units: the costliest first,
/// each to the unit that costs least with it. A unit costs about the costliest of its
/// sources' headers once and what its sources cost beyond them, and the compile takes as
/// long as its costliest unit, so one costly source may be a unit alone and cheap ones share. The sources that include
/// the compiler's report come first, all to one unit, which starts after the others: the
/// cheaper sources join it as they join any, and it ends with them rather than last, as the
/// unit that one of them joined at the end did. Equal costs go by name, so that the units do
/// not depend on the order in which the directory lists the files.
fn deal(mut sources: Vec<Unit>, count: usize) -> Vec<Unit> {
    let mut units: Vec<Unit> = Vec::new();
    while !sources.is_empty() {
        let mut next = 0;
        for index in 1..sources.len() {
            if dealt_before(&sources[index], &sources[next]) {
                next = index;
            }
        }
        let source = sources.swap_remove(next);
        if units.is_empty() || (units.len() < count && !source.reads_report) {
            units.push(source);
            continue;
        }
        let mut cheapest = 0;
        for index in 1..units.len() {
            if joined(&units[index], &source) < joined(&units[cheapest], &source) {
                cheapest = index;
            }
        }
        let unit = &mut units[cheapest];
        unit.text.push_str(&source.text);
        unit.cost += source.cost;
        if source.headers > unit.headers {
            unit.headers = source.headers;
        }
        unit.reads_report |= source.reads_report;
    }
    units
}

/// What `unit` would cost with `source` in it.
fn joined(unit: &Unit, source: &Unit) -> usize {
    let headers = if source.headers > unit.headers {
        source.headers
    } else {
        unit.headers
    };
    headers + unit.cost + source.cost
}

fn dealt_before(source: &Unit, other: &Unit) -> bool {
    if source.reads_report != other.reads_report {
        return source.reads_report;
    }
    source.cost > other.cost || (source.cost == other.cost && source.text < other.text)
}

/// The file of the unit at `index` in `out_dir`: its source (`cpp`) or its object (`o`).
fn unit_file(out_dir: &Path, index: usize, extension: &str) -> PathBuf {
    out_dir.join(format!("epochsentry_core_{}.{}", index, extension))
}

/// cc's command with the language standard, unless the user's `CXXFLAGS` name one.
fn compile_command(compiler: &cc::Tool, unit: &Path, object: &Path) -> Command {
    let msvc = compiler.is_like_msvc();
    let mut command = compiler.to_command();
    let mut chosen = false;
    for arg in compiler.args() {
        let arg = arg.to_string_lossy();
        chosen |= arg.starts_with("-std=") || arg.starts_with("/std:") || arg.starts_with("-std:");
    }
    if !chosen {
        command.arg(if msvc { "/std:c++17" } else { "-std=c++17" });
    }
    if msvc {
        command.arg(format!("-Fo{}", object.display()));
    } else {
        // The assembler reads the compiler's output as it is made, not from a file after it.
        command.arg("-pipe").arg("-o").arg(object);
    }
    command.arg("-c").arg(unit);
    command
}
