#pragma once

#include <expected>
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

  // Two outcomes compare as the standard type's do. Without this, the standard's comparison
  // with a plain value would take the other Expected for such a value.
  template <class U, class G>
  friend constexpr bool operator==(const Expected& a, const Expected<U, G>& b) {
    return static_cast<const Base&>(a) == static_cast<const std::expected<U, G>&>(b);
  }
};

}  // namespace tulvo
