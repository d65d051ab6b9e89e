// result.h: what the host kit's and quorel-paint's operations answer: the
// value, or a one-line message that says what went wrong.
#pragma once

#include <expected>
#include <string>

namespace quorel {

template <class T>
using Result = std::expected<T, std::string>;

}  // namespace quorel
