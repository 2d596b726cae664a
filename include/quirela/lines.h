/* Reading lines and the structure estimator. The conventions of the boundary are in quirela.h; the buffers, the
 * predicate codes and the role codes are in docs/reference/lines.md.
 *
 * A host has a page's glyphs assembled into lines, adds its own text, and opens the resulting line table as a lines
 * handle. It then runs the two passes, which store their verdicts in the handle, and asks questions about the lines.
 *
 * Pages count from 0. A row is the position of a line in its handle, from 0. A list of numbers that is NULL, or whose
 * count is not positive, is empty. Lines handles are numbered apart from PDF handles. */
#ifndef QUIRELA_LINES_H
#define QUIRELA_LINES_H

#include "quirela/base.h"

/* The glyphs of one page grouped into lines, as a "QLA1" buffer. NULL for an unknown PDF handle, and for a page that is
 * out of range or unreadable. */
QUIRELA_API uint8_t* quirela_lines_assemble(int64_t pdf, int32_t page, int32_t* outLen);

/* Opens the rows of a "QLT1" table that lie on `page`, or all rows when `page` is negative, and joins them to the
 * glyphs of their pages. The lines keep the order of the table, and outlive the PDF handle. 0 for an unknown PDF
 * handle, an invalid table, or a row that names a page or a glyph that the document does not have. */
QUIRELA_API int64_t quirela_lines_open(int64_t pdf, int32_t page, const uint8_t* table, int32_t length);

/* Opens a "QLT1" table without a PDF. A row whose text is an ending of the line of `source` that it names takes over
 * that line's glyph geometry. `source` is a lines handle, which stays open and unchanged, or 0 for none. 0 for an
 * invalid table or an unknown source. */
QUIRELA_API int64_t quirela_lines_restate(int64_t source, const uint8_t* table, int32_t length);

/* The number of lines; -1 for an unknown handle. */
QUIRELA_API int32_t quirela_lines_count(int64_t handle);

QUIRELA_API void quirela_lines_close(int64_t handle);

/* Where each UTF-16 unit of a line is drawn, as a "QLU1" buffer. NULL for an unknown handle or row, here and in the
 * three functions below. */
QUIRELA_API uint8_t* quirela_lines_units(int64_t handle, int32_t row, int32_t* outLen);

/* The same for `count` lines from `first` on, as a "QLV1" buffer. `count` may be 0. */
QUIRELA_API uint8_t* quirela_lines_units_range(int64_t handle, int32_t first, int32_t count, int32_t* outLen);

/* Five doubles: minX, minY, maxX, maxY and the baseline, which is NaN when it is unknown. */
QUIRELA_API uint8_t* quirela_lines_box(int64_t handle, int32_t row, int32_t* outLen);

/* The glyphs in a line that its text does not show, as a "QLD1" buffer. */
QUIRELA_API uint8_t* quirela_lines_dropped(int64_t handle, int32_t row, int32_t* outLen);

/* Asks a yes-or-no question, with no reals: 1 or 0. -1 for an unknown handle, a predicate of another kind, or arguments
 * that the predicate does not take. */
QUIRELA_API int32_t quirela_lines_call(int64_t handle, int32_t predicate, const int32_t* args, int32_t count);

/* Asks a question whose answer is a number, or a yes-or-no question (1 or 0). NaN for a failure as above. */
QUIRELA_API double quirela_lines_call_f64(int64_t handle, int32_t predicate, const int32_t* args, int32_t count,
                                          const double* reals, int32_t realCount);

/* Asks a question whose answer is a list of rows, as a "QLI1" buffer. NULL for a failure as above. */
QUIRELA_API uint8_t* quirela_lines_call_rows(int64_t handle, int32_t predicate, const int32_t* args, int32_t count,
                                             int32_t* outLen);

/* The usual gap between body rows for each type size, as a "QLS1" buffer. `codes` holds one role code for each line.
 * NULL for an unknown handle, another number of codes, or an invalid code. */
QUIRELA_API uint8_t* quirela_lines_spacing(int64_t handle, const int32_t* codes, int32_t count, int32_t* outLen);

/* The two passes. `args` names groups of rows, one for each page: [N, k1, k1 rows, ..., kN, kN rows], no row twice. A
 * pass replaces the handle's lines in one step, so a reader sees all of its verdicts or none; of two passes that run at
 * once on one handle, only the verdicts of the later to finish stay. NULL, with the lines unchanged, for an unknown
 * handle, malformed groups, or a handle that was closed meanwhile. */

/* Learns how far the document's running heads and feet reach into its pages, as a "QLB1" buffer. */
QUIRELA_API uint8_t* quirela_lines_learn_bands(int64_t handle, const int32_t* args, int32_t count, int32_t* outLen);

/* Marks stacked rows, pseudo-code listings, pieces of prose rows and equation clusters, and gives the marks of all
 * lines as a "QLP1" buffer. `bodySize`, the font size of the document's body text, must be finite. */
QUIRELA_API uint8_t* quirela_lines_mark_pieces(int64_t handle, const int32_t* args, int32_t count, double bodySize,
                                               int32_t* outLen);

#endif
