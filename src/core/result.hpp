// Result<T, E>: a value or an error the user can cause. Shaped like
// std::expected so call sites read the same way; internal faults never travel
// through it (see fault.hpp).
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/fault.hpp"

namespace movra::core {

template <class E>
struct Unexpected {
    E error;
};

template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& e) {
    return {std::forward<E>(e)};
}

template <class T, class E>
class Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    // Anything T can be made from (a unique_ptr to a derived component, say).
    template <class U>
        requires(!std::is_same_v<std::remove_cvref_t<U>, Result> &&
                 !std::is_same_v<std::remove_cvref_t<U>, T> && std::is_constructible_v<T, U &&>)
    Result(U&& u) : v_(std::in_place_index<0>, std::forward<U>(u)) {}
    template <class G>
    Result(Unexpected<G> u) : v_(std::in_place_index<1>, std::move(u.error)) {}

    bool has_value() const noexcept { return v_.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    T& value() & { check(); return std::get<0>(v_); }
    const T& value() const& { check(); return std::get<0>(v_); }
    T&& value() && { check(); return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    E& error() & { check_error(); return std::get<1>(v_); }
    const E& error() const& { check_error(); return std::get<1>(v_); }
    E&& error() && { check_error(); return std::get<1>(std::move(v_)); }

private:
    void check() const {
        if (v_.index() != 0) fault("Result::value called on an error");
    }
    void check_error() const {
        if (v_.index() != 1) fault("Result::error called on a value");
    }
    std::variant<T, E> v_;
};

template <class E>
class Result<void, E> {
public:
    Result() = default;
    template <class G>
    Result(Unexpected<G> u) : err_(std::in_place, std::move(u.error)) {}

    bool has_value() const noexcept { return !err_; }
    explicit operator bool() const noexcept { return has_value(); }
    void value() const {
        if (err_) fault("Result::value called on an error");
    }
    const E& error() const& {
        if (!err_) fault("Result::error called on a value");
        return *err_;
    }
    E&& error() && {
        if (!err_) fault("Result::error called on a value");
        return std::move(*err_);
    }

private:
    std::optional<E> err_;  // absent on success: E needs no empty state
};

}  // namespace movra::core
