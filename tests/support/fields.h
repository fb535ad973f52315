// Several values as one comparable, printable value, so that a record's fields are checked
// in one expectation. The values are copied: fields of packed records cannot be bound to
// references, as std::tuple's own constructor would.
#pragma once

#include <tuple>

namespace vox::test {

template <typename... T>
std::tuple<T...> Fields(T... values) {
  return {values...};
}

}  // namespace vox::test
