// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-cli: distance, bearing and look-ups from a terminal, with the same
// arithmetic and query command as the window.
//
// Exit status: 0 success; 1 some input line or query failed; 2 bad usage,
// or an input or output that cannot be read or written.

#include <string>
#include <vector>

#include "app/cli_common.hpp"
#include "app/cli_qrb.hpp"
#include "app/cli_query.hpp"
#include "app/cli_score.hpp"
#include "app/cli_settings.hpp"
#include "text/text.hpp"

namespace {

constexpr const char kUsage[] =
    "Usage:\n"
    "  vistrum-cli qrb OWN OTHER... [--model M] [--long] [--unit U]\n"
    "                        distance and bearing from OWN to each OTHER\n"
    "  vistrum-cli qrb --batch [--model M] [--long] [--unit U]\n"
    "                        lines \"OWN OTHER\" on stdin -> \"DISTANCE BEARING\"\n"
    "  vistrum-cli nearest [--] SQUARE OWN\n"
    "                        the border sub-square of SQUARE nearest to OWN\n"
    "  vistrum-cli nearest --batch\n"
    "                        lines \"SQUARE OWN\" on stdin -> locator\n"
    "  vistrum-cli query [--own LOCATOR] [--db FILE] [--tsv | --json] [--] [ENTRY... | -]\n"
    "                        look up call signs or locators as the window does;\n"
    "                        with - or no ENTRY, one entry a line from stdin\n"
    "                        (when stdin is not a terminal); own locator and\n"
    "                        database default to VISTRUM.INI in this folder\n"
    "  vistrum-cli score [--tsv | --json] [--] LOG.edi...\n"
    "                        check EDI (REG1TEST) contest logs by the IARU Region 1\n"
    "                        rule: a line per disagreement, a summary per log\n"
    "  vistrum-cli settings\n"
    "                        what the window makes of VISTRUM.INI in this folder:\n"
    "                        each line, the own locator, the database, the place;\n"
    "                        exit 1 when the window would find no call\n"
    "  vistrum-cli COMMAND --help\n"
    "  vistrum-cli --help | --version\n"
    "\n"
    "OWN is a 6- or 8-character locator (JO65FR, JO65FR22); OTHER a 4-, 6- or\n"
    "8-character one; a 4-character square is first narrowed to a sub-square\n"
    "on its border, as the window does. Small letters count as capitals.\n"
    "\n"
    "qrb options:\n"
    "  --model window    the window's figures (the default): whole km on the\n"
    "                    International ellipsoid of 1924, bearings 0 to 360;\n"
    "                    \"~\" for points closer than about 1.5 km\n"
    "  --model iaru      the IARU Region 1 contest rule: floor(d) + 1 km, d on\n"
    "                    a sphere of 111.2 km a degree; bearings 0 to 359\n"
    "  --model geodesic  the WGS84 geodesic (GeographicLib); bearings 0 to 359\n"
    "  --long            the long path, the other way round the same circle\n"
    "                    or ellipse (not with geodesic)\n"
    "  --unit km|mi      kilometres (default) or statute miles (not with iaru)\n"
    "\n"
    "Batch modes answer each input line with one output line, the answer or\n"
    "\"error: line N: PROBLEM\", and answer as soon as the input pauses. Lines\n"
    "end with LF, CR LF or CR and hold at most 4096 bytes.\n"
    "\n"
    "Exit status: 0 done; 1 some locator, line or query failed; 2 bad usage,\n"
    "or an input or output that cannot be read or written.\n"
    "\n"
    "score checks each log by the IARU Region 1 VHF rule: a QSO scores\n"
    "(floor(d) + 1) x the band multiplier (CQSOs's second part, else 1), d the km\n"
    "between the centres of PWWLo and the received locator on a sphere of 111.2 km\n"
    "a degree; 0 for the call ERROR, the dupe flag D, a received locator not of 6\n"
    "characters, or a call already counted in the log (a duplicate, flagged or\n"
    "not). Per log (\"-\" reads standard input):\n"
    "  FILE:LINE: CALL LOC claims P, rule gives Q     a QSO's points field\n"
    "  FILE:LINE: CALL LOC flagged N, rule gives ...  its new-square flag: N on the\n"
    "                    first counting QSO in each 4-character square\n"
    "  FILE:LINE: KEY claims X, the records give Y    a header claim: CQSOs QSOs\n"
    "                    that count, CQSOP points, CWWLs squares, CODXC the best\n"
    "                    DX call;locator;km (km floor(d) or floor(d) + 1)\n"
    "  FILE: CALL PWWLO BAND: V of R QSOs count, P points, S squares, ODX CALL LOC\n"
    "                    KM km (floor(d)), each with the header's claim beside it\n"
    "--tsv writes these as \"disagreement\" and \"log\" rows, --json one object a\n"
    "line (man vistrum-cli). Warnings on the file's form go to standard error.\n"
    "score exits 1 when some claim disagrees, 2 when a file is not an EDI log or\n"
    "cannot be read.\n";

// The commands, one line each.
int Dispatch(const std::string& command, const std::vector<std::string>& args) {
  if (command == "qrb") return cli::QrbCommand(args);
  if (command == "nearest") return cli::NearestCommand(args);
  if (command == "query") return QueryCommand(args);
  if (command == "score") return ScoreCommand(args);
  if (command == "settings") return cli::SettingsCommand(args);
  return cli::UsageError("unknown command " + vistrum::Quoted(command));
}

}  // namespace

int main(int argc, char** argv) {
  std::string command;
  std::vector<std::string> args;
  if (const int status = cli::Front("vistrum-cli", kUsage, argc, argv, command, args); status >= 0) return status;
  return cli::FinishStdout(Dispatch(command, args));
}
