// Statistics run under an interrupt: one whose check, made at every clock
// read, never asks to stop (the polls must change no bit of the result), and
// one stopped before the work starts (the work must end with
// core::Interrupted at the first poll that reads the clock, after at most 64
// units of work).
#pragma once

#include <chrono>

#include "core/interrupt.hpp"

namespace statstest {

template <class F>
auto under_patient_interrupt(F&& work) {
    using namespace std::chrono_literals;
    movra::core::Interrupt patient([] { return false; }, 0ns);
    movra::core::InterruptScope scope(patient);
    return work();
}

template <class F>
bool stops_when_interrupted(F&& work) {
    movra::core::Interrupt stopped;
    stopped.request_stop();
    movra::core::InterruptScope scope(stopped);
    try {
        static_cast<void>(work());
    } catch (const movra::core::Interrupted&) {
        return true;
    }
    return false;
}

}  // namespace statstest
