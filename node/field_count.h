// The number of fields of a plain structure (an aggregate without bases),
// counted by the compiler: the most initializers it takes in braces. For
// tables that must have a row for every field.
#ifndef NODE_FIELD_COUNT_H
#define NODE_FIELD_COUNT_H

namespace node {
namespace field_count {

// Stands for a value of any type; only ever looked at by decltype.
struct AnyValue {
  template <typename T>
  constexpr operator T() const noexcept;
};

template <typename T, typename... Values>
constexpr auto takes(int) -> decltype(T{Values{}...}, true) {
  return true;
}

template <typename T, typename... Values>
constexpr bool takes(...) {
  return false;
}

template <typename T, typename... Values>
constexpr int count() {
  if constexpr (takes<T, Values..., AnyValue>(0)) {
    return count<T, Values..., AnyValue>();
  } else {
    return static_cast<int>(sizeof...(Values));
  }
}

}  // namespace field_count

template <typename T>
constexpr int fieldCount() {
  return field_count::count<T>();
}

}  // namespace node

#endif  // NODE_FIELD_COUNT_H
