// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Trapping the floating-point exceptions the arithmetic must never raise.

#include <fenv.h>

namespace testing_support {

// For the life of the object FE_INVALID, FE_DIVBYZERO and FE_OVERFLOW are
// trapped: a violation ends the program with SIGFPE at the faulting
// instruction. The flags raised before are cleared first, so that an
// earlier inexact result elsewhere cannot fire. All traps are off again
// afterwards.
class TrapFpe {
 public:
  TrapFpe() {
    feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  }
  ~TrapFpe() { fedisableexcept(FE_ALL_EXCEPT); }
  TrapFpe(const TrapFpe&) = delete;
  TrapFpe& operator=(const TrapFpe&) = delete;
};

}  // namespace testing_support
