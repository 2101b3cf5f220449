// Internal faults: a broken invariant or a precondition that validation
// should have excluded. One exception type with a fixed message; the Python
// boundary turns it into RuntimeError inside runs and into the module's own
// internal-fault type elsewhere.
#pragma once

#include <exception>
#include <string>

namespace movra::core {

class Fault : public std::exception {
public:
    explicit Fault(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

[[noreturn]] inline void fault(std::string message) { throw Fault(std::move(message)); }

// Checked index: the fault every "index out of range" in the system raises.
[[noreturn]] void index_fault(std::size_t index, std::size_t len);

template <class Seq>
inline auto& at(Seq& seq, std::size_t i) {
    if (i >= seq.size()) index_fault(i, seq.size());
    return seq[i];
}

}  // namespace movra::core
