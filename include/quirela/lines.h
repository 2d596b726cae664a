/* Reading lines and the structure estimator. The conventions of the boundary are in quirela.h; the buffers and
 * the codes are in docs/reference/lines.md.
 *
 * A host has a page's glyphs assembled into lines, adds its own text, and opens the resulting line table as a lines
 * handle. It then runs the two passes, which store their verdicts in the handle, and asks questions about the lines.
 *
 * Pages count from 0. A row is the position of a line in its handle, from 0. A list of numbers that is NULL, or whose
 * count is not positive, is empty. Lines handles are numbered apart from PDF handles. */
#ifndef QUIRELA_LINES_H
#define QUIRELA_LINES_H

#include "quirela/base.h"

/* ---- Codes. docs/reference/lines.md says what each one means. ---- */

/* The questions of quirela_lines_call, _call_f64 and _call_rows. */
enum quirela_predicate {
  QUIRELA_PREDICATE_HAS_UNITS = 1,
  QUIRELA_PREDICATE_HAS_BASELINE = 2,
  QUIRELA_PREDICATE_BREAKS_PARAGRAPH = 3,
  QUIRELA_PREDICATE_CAN_MERGE = 4,
  QUIRELA_PREDICATE_IS_SET_APART_BY_SPACE = 5,
  QUIRELA_PREDICATE_OPENS_BACK_MATTER_SECTION = 6,
  QUIRELA_PREDICATE_STARTS_WITH_RUN_IN_HEAD = 7,
  QUIRELA_PREDICATE_IS_ABSTRACT_LABEL = 8,
  QUIRELA_PREDICATE_ENDS_SENTENCE = 9,
  QUIRELA_PREDICATE_CLOSES_SENTENCE = 10,
  QUIRELA_PREDICATE_LAST_ROW_ENDS_SENTENCE = 11,
  QUIRELA_PREDICATE_IS_TOC_LEADER_ROW = 12,
  QUIRELA_PREDICATE_IS_INFLATED = 13,
  QUIRELA_PREDICATE_ROW_GAP = 14,
  QUIRELA_PREDICATE_LABEL_FACE = 15,
  QUIRELA_PREDICATE_IS_PAGE_NUMBER_LINE = 16,
  QUIRELA_PREDICATE_IS_IN_MARGIN_BAND = 17,
  QUIRELA_PREDICATE_IS_TAKEN_BY_MARGIN_BAND = 18,
  QUIRELA_PREDICATE_STANDS_LEVEL = 19,
  QUIRELA_PREDICATE_VOTED_RIGHT_EDGE = 20,
  QUIRELA_PREDICATE_RUNNING_MATTER = 21,
  QUIRELA_PREDICATE_TEXT_IN_MARGIN_BAND = 22,
  QUIRELA_PREDICATE_DEMOTED_RUNNING_TITLES = 23,
  QUIRELA_PREDICATE_IS_DISPLAY_EQUATION = 24,
  QUIRELA_PREDICATE_INLINE_TAIL_ORDER = 25,
  QUIRELA_PREDICATE_EQUATION_CLUSTER_ORDER = 26,
  QUIRELA_PREDICATE_HAS_MATH_WITNESS = 27,
  QUIRELA_PREDICATE_EQUATION_LABEL = 28,
  QUIRELA_PREDICATE_PROSE_WORD_COUNT = 29,
  QUIRELA_PREDICATE_LEADING_PROSE_WORDS = 30,
};

/* The role of a line, in the low three bits of a role code. */
enum quirela_role {
  QUIRELA_ROLE_HEADING = 0,
  QUIRELA_ROLE_HEADER_FOOTER = 1,
  QUIRELA_ROLE_CAPTION = 2,
  QUIRELA_ROLE_EQUATION = 3,
  QUIRELA_ROLE_PARAGRAPH = 4,
  QUIRELA_ROLE_IN_REFERENCE_LIST = 8 /* added to a role: the line stands in a reference list */
};

/* The direction of a "QLA1" line. */
enum quirela_direction {
  QUIRELA_DIRECTION_RIGHT = 0,
  QUIRELA_DIRECTION_UP = 1,
  QUIRELA_DIRECTION_LEFT = 2,
  QUIRELA_DIRECTION_DOWN = 3,
  QUIRELA_DIRECTION_OTHER = 4
};

/* The flags of a "QLA1" line. */
enum quirela_line_flag {
  QUIRELA_LINE_MIXED_BASELINES = 0x02,
  QUIRELA_LINE_ROTATED = 0x04,
  QUIRELA_LINE_DROP_CAP = 0x08
};

/* The bits of a "QLT1" row: its style in the head, and the flags of its second and third tails. */
enum quirela_row_flag {
  QUIRELA_STYLE_BOLD = 1,
  QUIRELA_STYLE_ITALIC = 2,
  QUIRELA_ROW_INLINE_TAIL = 1,
  QUIRELA_ROW_SIDEWAYS = 1
};

/* Which fields of the fourth tail of a "QLT1" row are present. */
enum quirela_display_field {
  QUIRELA_DISPLAY_EQUATION_CLUSTER = 1,
  QUIRELA_DISPLAY_STACKED_ROW = 2,
  QUIRELA_DISPLAY_OWNER_ROW = 4,
  QUIRELA_DISPLAY_VERBATIM_RUN = 8
};

/* What stands in the margin of a "QLT1" row. */
enum quirela_furniture {
  QUIRELA_FURNITURE_NONE = -1,
  QUIRELA_FURNITURE_MARGIN_STAMP = 0,
  QUIRELA_FURNITURE_MARGIN_NOTE = 1
};

/* A script run of a "QLT1" row: its kind in the low two bits, and two flags. */
enum quirela_script {
  QUIRELA_SCRIPT_SUPERSCRIPT = 0,
  QUIRELA_SCRIPT_SUBSCRIPT = 1,
  QUIRELA_SCRIPT_FRAGMENT = 2,
  QUIRELA_SCRIPT_ATTACHED = 4,
  QUIRELA_SCRIPT_LARGER = 8
};

/* The composing mark of a dropped glyph. */
enum quirela_mark { QUIRELA_MARK_NONE = -1, QUIRELA_MARK_NEGATION_SLASH = 54, QUIRELA_MARK_MAPSTO_BAR = 55 };

/* The flags of a dropped glyph of a "QLT1" row. */
enum quirela_dropped_glyph_flag { QUIRELA_DROPPED_SET_ACCENT = 1 };

/* A face code of a unit: the class, plus the two flags. */
enum quirela_face {
  QUIRELA_FACE_UNKNOWN = 0,
  QUIRELA_FACE_TEXT = 1,
  QUIRELA_FACE_VARIED = 2,
  QUIRELA_FACE_MATH_ROMAN = 3,
  QUIRELA_FACE_MATH = 4,
  QUIRELA_FACE_HANGS_BELOW = 8,
  QUIRELA_FACE_FIXED_PITCH = 16
};

/* The flags of a "QLP1" record: an inline tail, and which fields are present. */
enum quirela_piece_flag {
  QUIRELA_PIECE_INLINE_TAIL = 1,
  QUIRELA_PIECE_EQUATION_CLUSTER = 2,
  QUIRELA_PIECE_STACKED_ROW = 4,
  QUIRELA_PIECE_OWNER_ROW = 8,
  QUIRELA_PIECE_VERBATIM_RUN = 16
};

/* The glyphs of one page grouped into lines, as a "QLA1" buffer. NULL for an unknown PDF handle, and for a page that is
 * out of range or unreadable. */
QUIRELA_API uint8_t* quirela_lines_assemble(int64_t pdf, int32_t page, int32_t* outLen);

/* Opens the rows of a "QLT1" table that lie on `page`, or all rows when `page` is negative, and joins them to the
 * glyphs of their pages. The lines keep the order of the table, and outlive the PDF handle. 0 for an unknown PDF
 * handle, a table that is missing, empty or invalid, and a row that it keeps and that names a page or a glyph that the
 * document does not have. */
QUIRELA_API int64_t quirela_lines_open(int64_t pdf, int32_t page, const uint8_t* table, int32_t length);

/* Opens a "QLT1" table without a PDF. A row whose text is an ending of the line of `source` that it names takes over
 * that line's glyph geometry. `source` is a lines handle, which stays open and unchanged, or 0 for none. 0 for a table
 * that is missing, empty or invalid, and for a source that is neither 0 nor an open lines handle. */
QUIRELA_API int64_t quirela_lines_restate(int64_t source, const uint8_t* table, int32_t length);

/* The number of lines; -1 for an unknown handle. */
QUIRELA_API int32_t quirela_lines_count(int64_t handle);

QUIRELA_API void quirela_lines_close(int64_t handle);

/* Where each UTF-16 unit of a line is drawn, as a "QLU1" buffer. NULL for an unknown handle or row, here and in the
 * three functions below. */
QUIRELA_API uint8_t* quirela_lines_units(int64_t handle, int32_t row, int32_t* outLen);

/* The same for `count` lines from `first` on, as a "QLV1" buffer. `count` may be 0. NULL for an unknown handle, and
 * unless `first` and `count` are not negative and the handle has `first + count` lines or more. */
QUIRELA_API uint8_t* quirela_lines_units_range(int64_t handle, int32_t first, int32_t count, int32_t* outLen);

/* Five doubles: minX, minY, maxX, maxY and the baseline, which is NaN when it is unknown. */
QUIRELA_API uint8_t* quirela_lines_box(int64_t handle, int32_t row, int32_t* outLen);

/* The glyphs in a line that its text does not show, as a "QLD1" buffer. */
QUIRELA_API uint8_t* quirela_lines_dropped(int64_t handle, int32_t row, int32_t* outLen);

/* Asks a yes-or-no question, with no reals: 1 or 0. -1 for an unknown handle, a code that names no yes-or-no question,
 * and arguments of another shape than the question takes or with a row that the handle does not have. */
QUIRELA_API int32_t quirela_lines_call(int64_t handle, int32_t predicate, const int32_t* args, int32_t count);

/* Asks a question whose answer is a number, or a yes-or-no question (1 or 0). NaN for a failure as above, a code
 * that names a question for rows included, and for question 20 when fewer than three right edges agree. */
QUIRELA_API double quirela_lines_call_f64(int64_t handle, int32_t predicate, const int32_t* args, int32_t count,
                                          const double* reals, int32_t realCount);

/* Asks a question whose answer is a list of rows, as a "QLI1" buffer. NULL for an unknown handle, a code that names
 * no question for rows, arguments as above, and for question 22 on a page that holds more lines against each other
 * than docs/reference/lines.md allows under "Crowded pages". */
QUIRELA_API uint8_t* quirela_lines_call_rows(int64_t handle, int32_t predicate, const int32_t* args, int32_t count,
                                             int32_t* outLen);

/* The usual gap between body rows for each type size, as a "QLS1" buffer. `codes` holds one role code for each line.
 * NULL for an unknown handle, another number of codes, and a code whose low three bits are 5, 6 or 7. */
QUIRELA_API uint8_t* quirela_lines_spacing(int64_t handle, const int32_t* codes, int32_t count, int32_t* outLen);

/* The two passes. `args` names groups of rows, one for each page: [N, k1, k1 rows, ..., kN, kN rows], no row twice. A
 * pass replaces the handle's lines in one step, so a reader sees all of its verdicts or none; of two passes that run at
 * once on one handle, only the verdicts of the later to finish stay. NULL, with the lines unchanged, for an unknown
 * handle, for a handle that was closed meanwhile, and for malformed groups: an empty list, a negative count, a count
 * beyond the numbers that follow it, a row that the handle does not have or that is named twice, and numbers after
 * the last group. quirela_lines_mark_pieces is NULL too for a page that piles more lines on one row than its searches
 * allow, a limit far above any real page (docs/reference/lines.md, "Crowded pages"). */

/* Learns how far the document's running heads and feet reach into its pages, as a "QLB1" buffer. */
QUIRELA_API uint8_t* quirela_lines_learn_bands(int64_t handle, const int32_t* args, int32_t count, int32_t* outLen);

/* Marks stacked rows, pseudo-code listings, pieces of prose rows and equation clusters, and gives the marks of all
 * lines as a "QLP1" buffer. `bodySize`, the font size of the document's body text, must be finite. */
QUIRELA_API uint8_t* quirela_lines_mark_pieces(int64_t handle, const int32_t* args, int32_t count, double bodySize,
                                               int32_t* outLen);

#endif
