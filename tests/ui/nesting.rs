// Selectors nest by recursion; one nested too deep is an error, not a crash.

const TOO_DEEP: bool = epochsentry::cfg!(
    not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(
    not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(
    not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(
    not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(
    not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(
    not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(
    not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(
    not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(
    not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(
    not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(
    not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(
    not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(
    not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(not(
    stable
    )))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))
    )))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))
    )))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))
    )))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))
);

fn main() {}
