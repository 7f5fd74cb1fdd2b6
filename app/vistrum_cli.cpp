// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-cli: distance, bearing and look-ups from a terminal, with the same
// arithmetic and query command as the window.
//
// Exit status: 0 success; 1 some input line or query failed; 2 bad usage,
// or an input or output that cannot be read or written.

#include <vector>

#include "app/cli_common.hpp"
#include "app/cli_edi.hpp"
#include "app/cli_map.hpp"
#include "app/cli_qrb.hpp"
#include "app/cli_query.hpp"
#include "app/cli_rotate.hpp"
#include "app/cli_score.hpp"
#include "app/cli_settings.hpp"
#include "app/command_table.hpp"

namespace cli {
namespace {

// ---- Usage texts: each command's forms, then the notes they print

constexpr char kQrbUsage[] =
    "  vistrum-cli qrb OWN OTHER... [--model M] [--long] [--unit U]\n"
    "                        distance and bearing from OWN to each OTHER\n"
    "  vistrum-cli qrb --batch [--model M] [--long] [--unit U]\n"
    "                        lines \"OWN OTHER\" on stdin -> \"DISTANCE BEARING\"\n";

// The order is SQUARE first and OWN second, the reverse of qrb's "OWN OTHER", in the arguments and
// in the batch lines alike. ToolUsage pastes the usage texts together with nothing between them,
// so each has to bring its own indent and end in a newline.
constexpr char kNearestUsage[] =
    "  vistrum-cli nearest [--] SQUARE OWN\n"
    "                        the border sub-square of SQUARE that the window's\n"
    "                        walk towards OWN finds (not always the nearest one)\n"
    "  vistrum-cli nearest --batch\n"
    "                        lines \"SQUARE OWN\" on stdin -> locator\n";

// Both forms share one option list in the kCommands row, so parsing lets --scp or --max through
// without --partial, and --tsv together with --json. Which combinations make sense is left to
// QueryCommand, which also gets the value of --max as plain text.
constexpr char kQueryUsage[] =
    "  vistrum-cli query [--own LOCATOR] [--db FILE] [--tsv | --json] [--] [ENTRY... | -]\n"
    "                        look up call signs or locators as the window does;\n"
    "                        with - or no ENTRY, one entry a line from stdin\n"
    "                        (when stdin is not a terminal); own locator and\n"
    "                        database default to VISTRUM.INI in this folder\n"
    "  vistrum-cli query --partial [--own LOCATOR] [--db FILE] [--scp FILE] [--max N]\n"
    "                    [--tsv | --json] [--] FRAGMENT... | -\n"
    "                        the calls that fit each fragment of a call heard,\n"
    "                        each with its locators, distances and bearings\n";

// For the fragment ABC, by these rules, ABCD is a prefix match and XABC a contains match, while
// AXC (one changed), ABXC (one more) and AB (one left out) are one-edit matches. A fragment of two
// characters gets the first two kinds alone. The limits given for --max are not checked by the
// table or by ParseOptions, so the text must be kept in step with the command.
constexpr char kPartialNote[] =
    "query --partial: a FRAGMENT is 2 or more letters, digits and /. A call fits\n"
    "when it begins with it (prefix), holds it further on (contains), or, for 3\n"
    "or more, is one edit away (one-edit): it holds the fragment with one\n"
    "character changed or one more, or is the fragment with one left out. Listed\n"
    "in that order, each in call-sign order, at most N (--max, 1 to 10000;\n"
    "default 20). Calls come from the database and from --scp FILE, a list in\n"
    "the MASTER.SCP form (one call a line, # comments; Debian's hamradio-files\n"
    "ships /usr/share/hamradio-files/MASTER.SCP), whose calls have no locator;\n"
    "both are read afresh for each fragment. --tsv rows: CALL, MATCH, SOURCE (db\n"
    "or scp), then LOCATOR, QRB, QTF for each locator; with several fragments or\n"
    "-, each fragment's rows end with an empty line. Exit 1 when some fragment\n"
    "fits no call.\n";

// The row for score is marked prefixed, so a problem found while parsing names the command: "score
// --rules" with nothing after it ends as "score: --rules needs a value" with status 2, before
// ScoreCommand is called.
constexpr char kScoreUsage[] =
    "  vistrum-cli score [--rules FILE] [--cross] [--strict] [--tsv | --json] [--] LOG.edi...\n"
    "                        check EDI (REG1TEST) contest logs by the IARU Region 1\n"
    "                        rule: a line per disagreement, then notes, a summary\n"
    "                        per log; --cross holds every log against the others\n";

// --set may be repeated, and ParseOptions keeps each one as an item in the order given;
// Arguments::Value would return just the last, so the full set has to be read from the items. "-o
// OUT", "-oOUT" and "--output OUT" all arrive under the name "--output", because the row gives
// that option the letter o.
constexpr char kEdiUsage[] =
    "  vistrum-cli edi [--rules FILE] [--from TIME --to TIME] [--band BAND]\n"
    "                  [--call CALL] [--wwl LOCATOR] [--set KEY=VALUE]... [--cty FILE]\n"
    "                  -o OUT LOG...\n"
    "                        EDI (REG1TEST) contest logs from ADIF or ADX logs, one\n"
    "                        file per band, every QSO's points and claim computed\n";

// Status 1 is explained here because settings shares kExitNote with the look-up commands, and that
// note's wording for 1 does not mention a window that would find no call.
constexpr char kSettingsUsage[] =
    "  vistrum-cli settings\n"
    "                        what the window makes of VISTRUM.INI in this folder:\n"
    "                        each line, the own locator, the database, the place;\n"
    "                        exit 1 when the window would find no call\n";

// The three forms are told apart by --stop and --where, which the parser treats as ordinary flags:
// it accepts them together, or beside a TARGET, and leaves it to RotateCommand to choose.
constexpr char kRotateUsage[] =
    "  vistrum-cli rotate [--own LOCATOR] [--db FILE] [--long] [--rotctld HOST[:PORT]] [--] TARGET\n"
    "                        turn the antenna through Hamlib's rotctld to the\n"
    "                        bearing the query shows for TARGET (a locator, a\n"
    "                        square, or a call: its first locator)\n"
    "  vistrum-cli rotate --stop [--rotctld HOST[:PORT]]\n"
    "                        stop the rotator\n"
    "  vistrum-cli rotate --where [--rotctld HOST[:PORT]]\n"
    "                        the azimuth rotctld reports, in degrees\n";

// Some figures for these rules: a bearing of 250 becomes 70 on the long path (430 - 360), and 184
// becomes -176 (184 - 360) on a -180..180 rotator. On a 0..450 rotator a bearing of 30 can be sent
// as 30 or 390: from 350 the turn to 390 is 40 degrees against 320, so 390 is sent; from 210 both
// are 180 away, so 30 is. The doubled backslash prints as one. The statuses stand here because
// rotate's row does not list kExitNote.
constexpr char kRotateNote[] =
    "rotate options:\n"
    "  --long            the long path: the bearing + 180, modulo 360\n"
    "  --rotctld H[:P]   where rotctld listens; else the ROTATOR line of\n"
    "                    VISTRUM.INI in this folder, else localhost:4533\n"
    "Own locator and database default to VISTRUM.INI, as for query. The bearing\n"
    "is sent inside the rotator's azimuth range (\\dump_state's min_az..max_az,\n"
    "as -176 for 184 on a -180..180 rotator); where the range overlaps (0..450)\n"
    "the way of the shorter turn from where p says it points, and of two\n"
    "equally short the azimuth inside 0..360. Elevation is sent as 0. Connecting\n"
    "takes at most 1 s, each answer at most 2 s.\n"
    "rotate exits 0 when rotctld took the command; 1 when there is no bearing\n"
    "to turn to (a call not found, no locator, a point closer than about\n"
    "1.5 km), it lies outside the rotator's range, or rotctld refused it\n"
    "(RPRT -N); 2 for bad usage, or a rotctld that cannot be reached, does not\n"
    "answer in time or answers what its protocol does not allow.\n";

// Like --set of edi, --beam may be given several times and each one stays in the parsed items in
// order. The words after the options are optional, so a map without any SOURCE passes the parser.
constexpr char kMapUsage[] =
    "  vistrum-cli map [--own L] [--db FILE] [--radius KM] [--size PIXELS] [--grid]\n"
    "                  [--beam TARGET]... [--long] -o OUT.png|OUT.svg [--] [SOURCE...]\n"
    "                        a map centred on the own locator: the stations of\n"
    "                        EDI and ADIF logs, call lists, databases, or\n"
    "                        locators and calls, at the window's distance and\n"
    "                        bearing\n";

// The order of precedence matters to users: an own locator in VISTRUM.INI wins over the PWWLo of a
// log, which counts just when that EDI log is given alone. In the same way a SOURCE is tried as a
// file name first, so a file in the folder that is called like a locator is read and not looked
// up. The ranges for --radius and --size are stated here but not enforced by the table.
constexpr char kMapNote[] =
    "map draws the azimuthal-equidistant projection around the own locator\n"
    "(--own, else VISTRUM.INI, else the PWWLo of an EDI log given alone), so\n"
    "each station lies at the window's QRB and QTF: coastlines, range rings,\n"
    "bearing spokes every 30 degrees, the stations with their calls where\n"
    "there is room (the ODX and the farthest first), a title and a legend.\n"
    "A SOURCE that names a file (- for standard input) is read by its\n"
    "content: an EDI log (its counting QSOs, the ODX marked), an ADIF log, a\n"
    "call list or history, a call database (all its stations); any other\n"
    "SOURCE is a locator or a call looked up in the database (--db, else\n"
    "VISTRUM.INI).\n"
    "  --radius KM       100 to 20000 km (20000: the whole earth); without it\n"
    "                    just enough for every station\n"
    "  --size PIXELS     the square picture's side, 200 to 8000 (default 1000)\n"
    "  --grid            Maidenhead field lines, and squares up to 2000 km\n"
    "  --beam TARGET     the heading to a locator or call with its QTF and QRB\n"
    "  --long            each beam's long path too\n"
    "Coastlines come from the Debian package python-cartopy-data (or the\n"
    ".shp file named by VISTRUM_COASTLINES); without it the map has none.\n"
    "map exits 1 for an unknown call or no station within the radius, 2 for\n"
    "bad usage, a source that cannot be read or an output not written.\n";

// The qrb and nearest rows both point to this array, which is how ToolUsage recognises it and
// prints it once. A separate copy for either command would appear twice in the tool's --help.
constexpr char kLocatorNote[] =
    "OWN is a 6- or 8-character locator (JO65FR, JO65FR22); OTHER a 4-, 6- or\n"
    "8-character one; a 4-character square is first narrowed to a sub-square\n"
    "on its border, as the window does. Small letters count as capitals.\n";

// Under the iaru rule a distance of 249.7 km counts as 250, one of exactly 250 as 251, and two
// stations in the same place as 1. The exclusions in brackets (--long with geodesic, --unit with
// iaru) are not known to the option table, so such a pair reaches QrbCommand as parsed.
constexpr char kQrbNote[] =
    "qrb options:\n"
    "  --model window    the window's figures (the default): whole km on the\n"
    "                    International ellipsoid of 1924, bearings 0 to 360;\n"
    "                    \"~\" for points closer than about 1.5 km\n"
    "  --model iaru      the IARU Region 1 contest rule: floor(d) + 1 km, d on\n"
    "                    a sphere of 111.2 km a degree; bearings 0 to 359\n"
    "  --model geodesic  the WGS84 geodesic (GeographicLib); bearings 0 to 359\n"
    "  --long            the long path, the other way round the same circle\n"
    "                    or ellipse (not with geodesic)\n"
    "  --unit km|mi      kilometres (default) or statute miles (not with iaru)\n";

// One output line for each input line lets a calling program pair them by position, which is why
// an error takes the place of the answer and is not left out. Both commands with a --batch flag,
// qrb and nearest, list this note.
constexpr char kBatchNote[] =
    "Batch modes answer each input line with one output line, the answer or\n"
    "\"error: line N: PROBLEM\", and answer as soon as the input pauses. Lines\n"
    "end with LF, CR LF or CR and hold at most 4096 bytes.\n";

// With the start included and the end excluded, a period from 14:00 to 14:00 the next day takes a
// QSO at the first 14:00 and leaves one at the second, so two adjoining periods share none. The %b
// needs no doubling: ToolUsage and CommandUsage append notes to a string and do not use them as a
// printf format.
constexpr char kEdiNote[] =
    "edi takes the QSOs of the period (the rules file's, or --from/--to as\n"
    "\"YYYY-MM-DD HH:MM\" UTC, start included, end excluded) on the band asked\n"
    "(--band 144, \"144 MHz\" or 2m) or on every VHF band, one file each: %b in\n"
    "OUT is the band (contest-%b.edi gives contest-144MHz.edi, contest-1.3GHz.edi).\n"
    "PCall is --call, else the logs' STATION_CALLSIGN or OPERATOR; PWWLo --wwl,\n"
    "else the most frequent MY_GRIDSQUARE (QSOs made elsewhere are left out and\n"
    "named). --set KEY=VALUE gives any other header line (PSect, MOpe1, SAnte...).\n"
    "Countries come from the ADIF DXCC field, else --cty (default\n"
    "/usr/share/hamradio-files/cty.csv where installed). A QSO that cannot be\n"
    "written whole is named on standard error: exit 1; 2 when nothing is written.\n";

// Listed by qrb, nearest, query and settings. The rows of rotate, score, edi and map leave it out,
// because their own notes give statuses with a narrower meaning; adding it there would describe
// the same numbers twice.
constexpr char kExitNote[] =
    "Exit status: 0 done; 1 some locator, line or query failed; 2 bad usage,\n"
    "or an input or output that cannot be read or written.\n";

// By the rule in this text, 249.7 km on a band with multiplier 2 gives (249 + 1) x 2 = 500 points.
// The tolerance covers rounding in the computed distance: 249.9999999999 km is within 1e-9 of 250,
// counts as 250 and gives 251 before the multiplier, where a bare floor would give 250.
constexpr char kScoreNote[] =
    "score checks each log by the IARU Region 1 VHF rule: a QSO scores\n"
    "(floor(d) + 1) x the band multiplier, d the km between the centres of PWWLo\n"
    "and the received locator on a sphere of 111.2 km a degree (d within 1e-9 km\n"
    "of a whole number counts as it); 0 for the call ERROR, a date or time that\n"
    "does not exist, a QSO outside the period, a received locator not of 6\n"
    "characters, or a call already counted in the log (a duplicate, flagged D or\n"
    "not). --rules FILE gives the period, the time tolerance and each band's\n"
    "multiplier (man vistrum-cli; an example in /usr/share/vistrum/); without it\n"
    "the period is TDate's days and the multiplier CQSOs's second part.\n"
    "Per log (\"-\" reads standard input), first what changes the score:\n"
    "  FILE:LINE: CALL LOC claims P, rule gives Q     a QSO's points field\n"
    "  FILE:LINE: KEY claims X, the records give Y    a header claim: CQSOs, CQSOP,\n"
    "                    CWWLs, CExcs, CODXC (km floor(d) or floor(d) + 1)\n"
    "then notes (\"FILE:LINE: note: ...\": new-square flags, D flags on first\n"
    "contacts, fields read leniently), then the summary:\n"
    "  FILE: CALL PWWLO BAND: V of R QSOs count, P points, S squares, ODX ...\n"
    "--cross then holds each QSO against the log of the station worked (NIL,\n"
    "busted call, locator or serial, time, unique), gives each log's claimed,\n"
    "checked and cross-checked points and a results table per band and section.\n"
    "--tsv and --json write the same as rows or objects (man vistrum-cli).\n"
    "Warnings on the file's form go to standard error. score exits 1 when some\n"
    "line changes a score (with --strict, when some note is written too), 2 when\n"
    "a file is not an EDI log or cannot be read.\n";

// ---- The commands
//
// To add a command: one row here (name, one-line summary, usage text, the
// notes its --help prints, its options, whether its option problems are
// prefixed "NAME: ", and its run function, declared in its app/cli_*.hpp).
// --help, COMMAND --help and the dispatch come from this table alone.
const std::vector<Command> kCommands = {
    {"qrb", "distance and bearing between locators", kQrbUsage, {kLocatorNote, kQrbNote, kBatchNote, kExitNote},
     {{"batch", 0, false}, {"model", 0, true}, {"long", 0, false}, {"unit", 0, true}}, false, QrbCommand},
    {"nearest", "the border sub-square the window narrows a square to", kNearestUsage,
     {kLocatorNote, kBatchNote, kExitNote}, {{"batch", 0, false}}, false, NearestCommand},
    {"query", "call signs and locators looked up as the window does", kQueryUsage, {kPartialNote, kExitNote},
     {{"own", 0, true},
      {"db", 0, true},
      {"tsv", 0, false},
      {"json", 0, false},
      {"partial", 0, false},
      {"scp", 0, true},
      {"max", 0, true}},
     true, QueryCommand},
    {"rotate", "the antenna turned through rotctld to the bearing the query shows", kRotateUsage, {kRotateNote},
     {{"own", 0, true},
      {"db", 0, true},
      {"long", 0, false},
      {"rotctld", 0, true},
      {"stop", 0, false},
      {"where", 0, false}},
     true, RotateCommand},
    {"score", "EDI contest logs checked by the IARU Region 1 rule", kScoreUsage, {kScoreNote},
     {{"tsv", 0, false}, {"json", 0, false}, {"rules", 0, true}, {"cross", 0, false}, {"strict", 0, false}}, true,
     ScoreCommand},
    {"edi", "EDI contest logs written from ADIF logs", kEdiUsage, {kEdiNote},
     {{"rules", 0, true}, {"from", 0, true}, {"to", 0, true}, {"band", 0, true}, {"call", 0, true},
      {"wwl", 0, true}, {"set", 0, true}, {"cty", 0, true}, {"output", 'o', true}},
     true, EdiCommand},
    {"settings", "what the window makes of VISTRUM.INI in this folder", kSettingsUsage, {kExitNote}, {}, true,
     SettingsCommand},
    {"map", "a map of stations around the own locator, as PNG or SVG", kMapUsage, {kMapNote},
     {{"own", 0, true},
      {"db", 0, true},
      {"radius", 0, true},
      {"size", 0, true},
      {"grid", 0, false},
      {"beam", 0, true},
      {"long", 0, false},
      {"output", 'o', true}},
     true, MapCommand},
};

}  // namespace
}  // namespace cli

// RunTool skips the program's name and takes the next word as the command, so argv is passed on as
// it came, and its result is the exit status. The name given here appears in --version and in the
// frame of --help; the usage texts above carry their own copy of it, so a new name has to be
// written in both places.
int main(int argc, char** argv) { return cli::RunTool("vistrum-cli", cli::kCommands, argc, argv); }
