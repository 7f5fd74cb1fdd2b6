// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// vistrum-cli edi: EDI (REG1TEST) contest logs written from ADIF logs
// (export/edi_export.hpp), one file per band.

#include "app/command_table.hpp"

namespace cli {

// The row of "edi" in vistrum-cli's table. Its exit status: 0 every QSO taken was written whole,
// 1 some QSO was named on standard error (written as the check judges it,
// or left out), 2 bad usage, an input that cannot be read or is no ADIF
// log, no QSO to write, or an output that cannot be written.
Command EdiCommand();

}  // namespace cli
