// Sets or unsets an environment variable for one scope, then puts back what was there.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace epochsentry {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set(value);
  }
  ~ScopedEnv() { set(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_, value->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

  const char* name_;
  std::optional<std::string> old_;
};

// Messages that show today's date show the fixed one, 2025-02-25.
class ScopedFixedDate {
  ScopedEnv package_{"CARGO_PKG_NAME", "epochsentry-tests"};
};

}  // namespace epochsentry
