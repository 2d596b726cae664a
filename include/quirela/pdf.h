/* PDF documents: glyphs, fonts and embedded structure. The conventions of the boundary are in quirela.h, and the
 * results are laid out in docs/reference/pdf.md.
 *
 * Page indices start at 0. Geometry is in the page's default user space: points, y growing upwards, with neither the
 * crop box nor the rotation applied. What a call returns for a page does not depend on the calls before it.
 *
 * docs/reference/pdf.md lists the bounds the reader keeps against hostile files, and how a page or a call that meets
 * one says so.
 */
#ifndef QUIRELA_PDF_H
#define QUIRELA_PDF_H

#include "quirela/base.h"

/* The trait bits of a glyph in the "QPG1" buffer; docs/reference/pdf.md says what each means. */
enum quirela_glyph_trait {
  QUIRELA_GLYPH_INVISIBLE = 0x01,
  QUIRELA_GLYPH_IN_FORM = 0x02,
  QUIRELA_GLYPH_CLIPPED = 0x04,
  QUIRELA_GLYPH_BLANK = 0x08,
  QUIRELA_GLYPH_GUESSED_WIDTH = 0x10,
  QUIRELA_GLYPH_HIDDEN_BY_ACTUAL_TEXT = 0x20,
  QUIRELA_GLYPH_CLIP_ONLY = 0x40,
  QUIRELA_GLYPH_IN_ARTIFACT = 0x80
};

/* The kinds of artifact in the result of quirela_pdf_page_artifacts. */
#define QUIRELA_ARTIFACT_PAGINATION "pagination"
#define QUIRELA_ARTIFACT_WATERMARK "watermark"
#define QUIRELA_ARTIFACT_LAYOUT "layout"
#define QUIRELA_ARTIFACT_PAGE "page"
#define QUIRELA_ARTIFACT_BACKGROUND "background"
#define QUIRELA_ARTIFACT_OTHER "other"

/* Opens a PDF from its bytes. A damaged file is repaired where that is possible; an encrypted one opens when its user
 * password is empty. Returns a handle to pass to quirela_pdf_close in the end. 0 for bytes that are missing or empty
 * (here a length of 0 is missing too), that hold no PDF the repair can find, or that need a password. */
QUIRELA_API int64_t quirela_pdf_open(const uint8_t* bytes, int32_t length);

/* The same for the file at a UTF-8 path, which is read whole and not kept open. Returns 0 also for a path that is
 * missing, empty or holds a NUL, for a file that cannot be opened or read, and for one of more than INT32_MAX bytes. */
QUIRELA_API int64_t quirela_pdf_open_path(const uint8_t* path, int32_t length);

/* The same for what a descriptor holds from its current position to its end. The library takes the descriptor over
 * and closes it before it returns, whatever the outcome. Returns 0 also for a negative descriptor, for one that cannot
 * be read, and for more than INT32_MAX bytes. */
QUIRELA_API int64_t quirela_pdf_open_fd(int32_t descriptor);

/* Closes a handle. Calls that are under way on it finish normally, and line tables opened from it stay valid. */
QUIRELA_API void quirela_pdf_close(int64_t handle);

/* The number of pages, which may be 0; -1 for an unknown handle. Never waits for other calls on the document. */
QUIRELA_API int32_t quirela_pdf_page_count(int64_t handle);

/* The glyphs, rules, pictures and fonts of a page as a "QPG1" buffer; NULL for an unknown handle and for a page that
 * is out of range or unreadable. Fonts are numbered in the order of their first use in the document, so the first
 * request for a page also reads the pages before it, once. A page that shows more than the buffer lists, beyond one of
 * the bounds of docs/reference/pdf.md, is marked truncated; rules and pictures beyond those kept are only left out. */
QUIRELA_API uint8_t* quirela_pdf_page_glyphs(int64_t handle, int32_t pageIndex, int32_t* outLen);

/* The glyphs that a marked passage covers. `boxes` is a JSON array of [x0, y0, x1, y1], corners in any order.
 * Returns {"v":1,"count":...,"digest":"...","runs":[[start,end],...]}; NULL for an unknown handle, for boxes that are
 * missing or malformed, and for a page that is out of range, unreadable or truncated. */
QUIRELA_API uint8_t* quirela_pdf_glyph_runs(int64_t handle, int32_t pageIndex, const uint8_t* boxes, int32_t boxesLen,
                                            int32_t* outLen);

/* A JSON array of at most `maxNames` names of the fonts that the first `maxPages` pages declare, repeats and subset
 * tags included. A limit of 0 or less gives "[]". Reads no page content. NULL for an unknown handle. */
QUIRELA_API uint8_t* quirela_pdf_font_names(int64_t handle, int32_t maxPages, int32_t maxNames, int32_t* outLen);

/* What the file declares about itself, as a JSON object: producer, tag tree, named destinations and links. Only the
 * first `pageCount` pages count as sources and targets of links; a negative number means all. NULL for an unknown
 * handle, for a file whose catalog cannot be read, and for one whose pages hold more annotations than
 * docs/reference/pdf.md allows. */
QUIRELA_API uint8_t* quirela_pdf_embedded_structure(int64_t handle, int32_t pageCount, int32_t* outLen);

/* A JSON array of the runs of glyphs that the page marks as artifacts, such as running heads and watermarks; NULL for
 * an unknown handle and for a page that is out of range or unreadable. */
QUIRELA_API uint8_t* quirela_pdf_page_artifacts(int64_t handle, int32_t pageIndex, int32_t* outLen);

#endif
