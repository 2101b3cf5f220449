// A random stream borrowed into a local variable for a tight loop of draws.
#pragma once

#include "core/rng.hpp"

namespace movra::components {

// A stream copied into a local for a tight loop of draws and handed back
// when the scope ends, faults included. The draws are the stream's own, in
// the same order, but the copy's state can stay in registers across calls
// and through byte writes to the genes, where the stream itself could not.
class LocalStream {
public:
    explicit LocalStream(core::RngStream& home) : home_(home), local_(home) {}
    LocalStream(const LocalStream&) = delete;
    LocalStream& operator=(const LocalStream&) = delete;
    ~LocalStream() { home_ = local_; }
    core::RngStream& rng() { return local_; }

private:
    core::RngStream& home_;
    core::RngStream local_;
};

}  // namespace movra::components
