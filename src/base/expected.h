#pragma once

#include <expected>
#include <type_traits>
#include <utility>

namespace tulvo {

// std::expected that cannot be dropped unseen: every fallible operation of the program returns
// one, and ignoring it is a compile-time warning (an error in CI). Where a failure is truly of
// no interest, the caller says so with a cast to void and a comment on why.
//
// It is std::expected in every other respect, and converts from one, so the standard's
// monadic operations and std::unexpected work as usual.
template <class T, class E>
class [[nodiscard]] Expected : public std::expected<T, E> {
  using Base = std::expected<T, E>;

 public:
  using Base::Base;

  // The empty success for T = void; a default value otherwise, where T has one.
  constexpr Expected() = default;

  constexpr Expected(const Base& other) : Base(other) {}
  constexpr Expected(Base&& other) : Base(std::move(other)) {}

  // Comparisons as the standard type's, written out because a plain value converts into an
  // Expected: the standard's own comparisons alone would be ambiguous between the two readings.
  friend constexpr bool operator==(const Expected& a, const Expected& b) {
    return static_cast<const Base&>(a) == static_cast<const Base&>(b);
  }
  template <class V>
  requires(!std::is_base_of_v<Base, V>) friend constexpr bool operator==(const Expected& a,
                                                                         const V& value) {
    return static_cast<const Base&>(a) == value;
  }
};

}  // namespace tulvo
