// The shape every user error value shares: one variant alternative per case,
// each a struct with its own named fields. An error type derives from
// ErrorCases<its cases...>, names its cases in an enum Kind in the same order,
// and adds display(), the exact text the user sees.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>
#include <variant>

namespace movra::core {

template <class... Cases>
class ErrorCases {
public:
    using Case = std::variant<Cases...>;

    // Any one case converts to the error.
    template <class C>
        requires std::is_constructible_v<Case, C&&>
    ErrorCases(C&& c) : case_(std::forward<C>(c)) {}

    const Case& value() const { return case_; }
    // The case's fields when the error is that case, otherwise nullptr.
    template <class C>
    const C* get_if() const {
        return std::get_if<C>(&case_);
    }
    bool operator==(const ErrorCases&) const = default;

protected:
    std::size_t index() const { return case_.index(); }
    template <class Visitor>
    decltype(auto) visit(Visitor&& v) const {
        return std::visit(std::forward<Visitor>(v), case_);
    }

private:
    Case case_;
};

}  // namespace movra::core
