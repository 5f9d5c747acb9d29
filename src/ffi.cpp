#include "ffi.hpp"

#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "wire.hpp"

namespace epochsentry::ffi {

using proc_macro::Foreign;
using proc_macro::TokenStream;
using proc_macro::TokenTree;

std::vector<TokenTree> HostSource::fetch(std::uint32_t handle) const {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  if (host_.fetch(host_.ctx, handle, &data, &size) != OK) {
    proc_macro::internal_error("the compiler side failed to hand over stream " +
                               std::to_string(handle));
  }
  std::optional<std::vector<TokenTree>> trees = wire::read_trees(wire::Reader(data, size), *this);
  if (!trees) {
    proc_macro::internal_error("the compiler side handed over stream " + std::to_string(handle) +
                               " malformed");
  }
  return std::move(*trees);
}

namespace {

void fail(const EpochsentryHost& host, std::string_view message) {
  host.deliver(host.ctx, FAILED, reinterpret_cast<const std::uint8_t*>(message.data()),
               message.size());
}

std::vector<std::uint8_t> expand_to_wire(const EpochsentryHost& host, const Invocation& call,
                                         Expand expand) {
  const std::optional<entry::Macro> macro = entry::named(call.name);
  if (!macro) proc_macro::internal_error("no macro is named `" + std::string(call.name) + "`");
  const HostSource source(host);
  TokenStream args = TokenStream::foreign(Foreign{&source, call.args, call.args_empty});
  TokenStream item = TokenStream::foreign(Foreign{&source, call.item, call.item_empty});
  const TokenStream output = expand(*macro, std::move(args), std::move(item));
  return wire::write_output(output, source);
}

}  // namespace

void run(const EpochsentryHost& host, const Invocation& invocation, Expand expand) noexcept {
  // No handler allocates: a handler that threw would end the compiler, and `bad_alloc`
  // means memory has just run out.
  try {
    const std::vector<std::uint8_t> output = expand_to_wire(host, invocation, expand);
    host.deliver(host.ctx, OK, output.data(), output.size());
  } catch (const proc_macro::InternalError& error) {
    fail(host, error.message);
  } catch (const std::bad_alloc&) {
    fail(host, "out of memory");
  } catch (const std::exception& error) {
    char message[256];
    std::snprintf(message, sizeof message, "unexpected exception: %s", error.what());
    fail(host, message);
  } catch (...) {
    fail(host, "unexpected exception of unknown type");
  }
}

}  // namespace epochsentry::ffi

extern "C" void epochsentry_expand(const char* name, std::size_t name_size, std::uint32_t args,
                                   std::uint8_t args_empty, std::uint32_t item,
                                   std::uint8_t item_empty, const EpochsentryHost* host) noexcept {
  epochsentry::ffi::run(*host, {{name, name_size}, args, args_empty != 0, item, item_empty != 0},
                        epochsentry::entry::expand);
}
