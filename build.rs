//! Captures the report of the compiler that builds this crate (`$RUSTC -vV`) for the
//! C++ core, which reads the compiler version from it, and compiles the core.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{self, Command};

/// Closes the C++ raw string literal that carries the report; no real report holds it.
const REPORT_DELIMITER: &str = "rustc_report";

fn main() {
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("cargo sets OUT_DIR"));
    let report = compiler_report();
    write_report(&out_dir.join("rustc_report.inc"), &report);
    compile_core(&out_dir);
    println!("cargo:rerun-if-changed=build.rs");
}

/// Stops the build with one sentence on stderr, which cargo shows as the reason.
fn fail(sentence: String) -> ! {
    eprintln!("error: {}", sentence);
    process::exit(1);
}

fn compiler_report() -> String {
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let shown = Path::new(&rustc).display().to_string();
    let output = match Command::new(&rustc).arg("-vV").output() {
        Ok(output) => output,
        Err(err) => fail(format!(
            "epochsentry could not run `{} -vV`: {}",
            shown, err
        )),
    };
    let stdout = String::from_utf8_lossy(&output.stdout).into_owned();
    if !output.status.success() {
        fail(format!(
            "epochsentry needs the compiler version, but `{} -vV` failed ({}) and printed: {}{}",
            shown,
            output.status,
            stdout.trim(),
            String::from_utf8_lossy(&output.stderr).trim()
        ));
    }
    if !stdout.lines().any(|line| line.starts_with("release: ")) {
        fail(format!(
            "epochsentry needs the compiler version, but `{} -vV` printed no `release:` line: {}",
            shown,
            stdout.trim()
        ));
    }
    if stdout.contains(REPORT_DELIMITER) {
        fail(format!(
            "epochsentry cannot carry the report of `{} -vV`, which holds `{}`: {}",
            shown,
            REPORT_DELIMITER,
            stdout.trim()
        ));
    }
    stdout
}

fn write_report(path: &Path, report: &str) {
    let text = format!(
        "R\"{delim}({report}){delim}\"\n",
        delim = REPORT_DELIMITER,
        report = report
    );
    write_if_changed(path, &text);
}

/// An unchanged file keeps the C++ build from rerunning for nothing.
fn write_if_changed(path: &Path, text: &str) {
    if fs::read_to_string(path)
        .ok()
        .map_or(true, |old| old != text)
    {
        fs::write(path, text).unwrap_or_else(|err| {
            fail(format!(
                "epochsentry could not write {}: {}",
                path.display(),
                err
            ))
        });
    }
}

fn compile_core(out_dir: &Path) {
    let sources = files_with_extension("cpp");
    for path in sources.iter().chain(&files_with_extension("hpp")) {
        println!("cargo:rerun-if-changed={}", path.display());
    }
    // One translation unit: the standard headers are parsed and their templates compiled
    // once instead of once per module, and cc (built without its `parallel` feature)
    // runs one compiler process instead of one per module, one after another.
    let root = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("cargo sets it"));
    let unit: String = sources
        .iter()
        .map(|source| format!("#include \"{}\"\n", root.join(source).display()))
        .collect();
    let unit_path = out_dir.join("epochsentry_core.cpp");
    write_if_changed(&unit_path, &unit);
    cc::Build::new()
        .cpp(true)
        .flag_if_supported("-std=c++17")
        .include(out_dir)
        .file(&unit_path)
        .compile("epochsentry_core");
}

/// The core's files in `src` with that extension, in a fixed order.
fn files_with_extension(extension: &str) -> Vec<PathBuf> {
    let mut files: Vec<PathBuf> = fs::read_dir("src")
        .expect("the crate's src directory")
        .map(|entry| entry.expect("an entry of src").path())
        .filter(|path| path.extension().map_or(false, |ext| ext == extension))
        .collect();
    files.sort();
    files
}
