// The arguments of `attr`: a selector, a comma, then attributes or `const`.

#[epochsentry::attr(stable)]
fn no_comma() {}

#[epochsentry::attr(stable beta)]
fn wrong_token_for_comma() {}

#[epochsentry::attr(stable,)]
fn no_attributes() {}

#[epochsentry::attr(stable, const, inline)]
fn after_const() {}

#[epochsentry::attr(stable, const const)]
fn const_twice() {}

#[epochsentry::attr(stable, const,,)]
fn two_commas() {}

#[epochsentry::attr(all(), const)]
struct NotAFunction;

#[epochsentry::attr(all(), const)]
extern "C" {
    fn inside_a_block();
}

#[epochsentry::attr(Stable, inline)]
fn bad_selector() {}

fn main() {}
