/* A host in C99 that walks the roads of docs/host-guide.md on one paper: from its pages to lines, reading mode, an
 * edit of each kind of document, the re-placing of ink, sync and a backup.
 *
 * It brings no JSON library. It writes JSON with printf and finds the few values that it needs by their keys, which
 * works on the library's results because they hold no white space. The text of a line is its character codes read as
 * ASCII, which is about right for English papers; a real host takes the text and the page height from its PDF engine.
 */

#include <quirela/quirela.h>

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if QUIRELA_VERSION < 10000
#error "this host needs version 1 of the library"
#endif

/* ---- Results, texts and buffers ---- */

typedef struct {
  uint8_t* data;
  int32_t length;
} Bytes;

static void fail(const char* purpose) {
  fprintf(stderr, "host: could not %s\n", purpose);
  exit(1);
}

/* Every byte result goes through here: NULL is the one sign of failure. The length is read only once the call has
 * stored it, since C leaves open the order in which arguments are evaluated. */
static Bytes taken(uint8_t* block, const int32_t* length, const char* purpose) {
  Bytes result;
  if (block == NULL) fail(purpose);
  result.data = block;
  result.length = *length;
  return result;
}

static void release(Bytes* bytes) {
  quirela_free(bytes->data);
  bytes->data = NULL;
  bytes->length = 0;
}

/* A growing text, for JSON and for the line table alike. */
typedef struct {
  char* data;
  size_t length, capacity;
} Text;

static void appendBytes(Text* text, const void* bytes, size_t length) {
  if (text->length + length + 1 > text->capacity) {
    text->capacity = 2 * (text->length + length + 1);
    text->data = realloc(text->data, text->capacity);
    if (text->data == NULL) fail("allocate memory");
  }
  memcpy(text->data + text->length, bytes, length);
  text->length += length;
  text->data[text->length] = '\0';
}

static void appendf(Text* text, const char* format, ...) {
  char piece[512];
  int length;
  va_list arguments;
  va_start(arguments, format);
  length = vsnprintf(piece, sizeof piece, format, arguments);
  va_end(arguments);
  if (length < 0 || (size_t)length >= sizeof piece) fail("format a piece of text");
  appendBytes(text, piece, (size_t)length);
}

static void appendI32(Text* text, int32_t value) { appendBytes(text, &value, sizeof value); }
static void appendU32(Text* text, uint32_t value) { appendBytes(text, &value, sizeof value); }
static void appendF64(Text* text, double value) { appendBytes(text, &value, sizeof value); }

/* A JSON string of ASCII text. */
static void appendQuoted(Text* text, const char* ascii, size_t length) {
  size_t i;
  appendBytes(text, "\"", 1);
  for (i = 0; i < length; ++i) {
    if (ascii[i] == '"' || ascii[i] == '\\') appendBytes(text, "\\", 1);
    appendBytes(text, ascii + i, 1);
  }
  appendBytes(text, "\"", 1);
}

static const uint8_t* bytesOf(const Text* text) { return (const uint8_t*)text->data; }
static int32_t lengthOf(const Text* text) { return (int32_t)text->length; }

/* The buffers are little-endian, and so is every machine that this host is built for. */
static int32_t i32At(Bytes buffer, size_t offset) {
  int32_t value;
  if (offset + sizeof value > (size_t)buffer.length) fail("read a buffer that ends early");
  memcpy(&value, buffer.data + offset, sizeof value);
  return value;
}

static double f64At(Bytes buffer, size_t offset) {
  double value;
  if (offset + sizeof value > (size_t)buffer.length) fail("read a buffer that ends early");
  memcpy(&value, buffer.data + offset, sizeof value);
  return value;
}

/* The value after the first "key": from `from` on, or NULL. */
static const char* valueOf(const char* json, const char* key) {
  char quoted[64];
  const char* at;
  snprintf(quoted, sizeof quoted, "\"%s\":", key);
  at = strstr(json, quoted);
  return at ? at + strlen(quoted) : NULL;
}

/* The length of the JSON string that starts at `at`, quotes included. */
static size_t stringTokenLength(const char* at) {
  size_t length = 1;
  while (at[length] != '"') length += at[length] == '\\' ? 2 : 1;
  return length + 1;
}

/* A result as a terminated C string, so that it can be searched. */
static char* terminated(Bytes bytes) {
  char* text = malloc((size_t)bytes.length + 1);
  if (text == NULL) fail("allocate memory");
  memcpy(text, bytes.data, (size_t)bytes.length);
  text[bytes.length] = '\0';
  return text;
}

static size_t occurrences(const char* json, const char* needle) {
  size_t count = 0;
  const char* at = json;
  while ((at = strstr(at, needle)) != NULL) ++count, at += strlen(needle);
  return count;
}

/* ---- From a page to lines ---- */

typedef struct {
  int32_t page;
  double minX, minY, maxX, maxY, fontSize;
  char* text;      /* ASCII, so that its bytes are its UTF-16 units */
  int32_t* glyphs; /* for each unit the glyph that draws it, or -1 */
  int32_t length;
  int32_t role;
} Row;

typedef struct {
  Row* rows;
  int32_t rowCount, pageCount;
  int32_t* firstRowOfPage; /* pageCount + 1 entries */
  double pageHeight, bodySize;
} Paper;

/* What the page-glyph buffer says of one glyph. */
typedef struct {
  double x, advance, size, code, traits;
} Glyph;

static const size_t glyphsHeaderBytes = 32, linesHeaderBytes = 24;

static Glyph glyphAt(Bytes glyphs, int32_t index) {
  const int32_t realsPerGlyph = i32At(glyphs, 16);
  const size_t record = glyphsHeaderBytes + sizeof(double) * (size_t)realsPerGlyph * (size_t)index;
  Glyph glyph;
  glyph.x = f64At(glyphs, record);
  glyph.advance = f64At(glyphs, record + 4 * sizeof(double));
  glyph.size = f64At(glyphs, record + 5 * sizeof(double));
  glyph.code = f64At(glyphs, record + 7 * sizeof(double));
  glyph.traits = f64At(glyphs, record + 8 * sizeof(double));
  return glyph;
}

/* Word spaces are seldom drawn, and mostly have to be read from the gaps. */
static int standsApart(Glyph glyph, Glyph previous) {
  const double narrowestSpace = 0.15;
  return glyph.x - (previous.x + previous.advance) > narrowestSpace * glyph.size;
}

static void addUnit(Row* row, char character, int32_t glyph) {
  row->text[row->length] = character;
  row->glyphs[row->length] = glyph;
  ++row->length;
}

/* Spells one line of the "QLA1" buffer from its entries: glyphs, and -1 for a word break. */
static Row spellLine(Bytes lines, Bytes glyphs, int32_t page, size_t record, size_t entries) {
  const int32_t first = i32At(lines, record), count = i32At(lines, record + 4);
  Row row;
  Glyph previous;
  int havePrevious = 0, afterBreak = 0;
  int32_t k;
  memset(&row, 0, sizeof row);
  row.page = page;
  row.fontSize = f64At(lines, record + 24);
  row.minX = f64At(lines, record + 32);
  row.minY = f64At(lines, record + 40);
  row.maxX = f64At(lines, record + 48);
  row.maxY = f64At(lines, record + 56);
  row.text = malloc(2 * (size_t)count + 1);
  row.glyphs = malloc(sizeof(int32_t) * (2 * (size_t)count + 1));
  if (row.text == NULL || row.glyphs == NULL) fail("allocate memory");
  for (k = 0; k < count; ++k) {
    const int32_t entry = i32At(lines, entries + sizeof(int32_t) * (size_t)(first + k));
    Glyph glyph;
    if (entry < 0) {
      afterBreak = 1;
      continue;
    }
    glyph = glyphAt(glyphs, entry);
    if ((int32_t)glyph.traits & QUIRELA_GLYPH_BLANK) continue;
    if (havePrevious && (afterBreak || standsApart(glyph, previous))) addUnit(&row, ' ', -1);
    addUnit(&row, glyph.code >= ' ' && glyph.code <= '~' ? (char)glyph.code : '?', entry);
    previous = glyph;
    havePrevious = 1;
    afterBreak = 0;
  }
  row.text[row.length] = '\0';
  return row;
}

static void readPage(Paper* paper, int64_t pdf, int32_t page) {
  int32_t length = 0, lineCount, recordSize, i;
  Bytes glyphs = taken(quirela_pdf_page_glyphs(pdf, page, &length), &length, "read the glyphs of a page");
  Bytes lines = taken(quirela_lines_assemble(pdf, page, &length), &length, "assemble the lines of a page");
  size_t entries;
  lineCount = i32At(lines, 12);
  recordSize = i32At(lines, 20);
  entries = linesHeaderBytes + (size_t)recordSize * (size_t)lineCount;

  paper->rows = realloc(paper->rows, sizeof(Row) * (size_t)(paper->rowCount + lineCount));
  if (paper->rows == NULL) fail("allocate memory");
  for (i = 0; i < lineCount; ++i) {
    const size_t record = linesHeaderBytes + (size_t)recordSize * (size_t)i;
    paper->rows[paper->rowCount++] = spellLine(lines, glyphs, page, record, entries);
  }
  release(&lines);
  release(&glyphs);
}

/* The library reports no page size, so guess between US Letter and A4. */
static double guessPageHeight(const Paper* paper) {
  const double usLetter = 792, a4 = 842, leastTopMargin = 20;
  int32_t i;
  for (i = 0; i < paper->rowCount; ++i) {
    if (paper->rows[i].maxY >= usLetter - leastTopMargin) return a4;
  }
  return usLetter;
}

/* The font size that sets most characters. */
static double commonestSize(const Paper* paper) {
  double best = 0;
  int32_t bestCount = -1, i, j;
  for (i = 0; i < paper->rowCount; ++i) {
    int32_t count = 0;
    for (j = 0; j < paper->rowCount; ++j) {
      if (paper->rows[j].fontSize == paper->rows[i].fontSize) count += paper->rows[j].length;
    }
    if (count > bestCount) best = paper->rows[i].fontSize, bestCount = count;
  }
  return best;
}

static Paper readPaper(int64_t pdf) {
  Paper paper;
  int32_t page;
  memset(&paper, 0, sizeof paper);
  paper.pageCount = quirela_pdf_page_count(pdf);
  if (paper.pageCount <= 0) fail("count the pages");
  paper.firstRowOfPage = malloc(sizeof(int32_t) * (size_t)(paper.pageCount + 1));
  if (paper.firstRowOfPage == NULL) fail("allocate memory");
  for (page = 0; page < paper.pageCount; ++page) {
    paper.firstRowOfPage[page] = paper.rowCount;
    readPage(&paper, pdf, page);
  }
  paper.firstRowOfPage[paper.pageCount] = paper.rowCount;
  paper.pageHeight = guessPageHeight(&paper);
  paper.bodySize = commonestSize(&paper);
  return paper;
}

/* The rows as a "QLT1" table: a head for each, and no font names. */
static Text lineTable(const Paper* paper) {
  const int32_t version = 1, noFont = -1;
  Text table = {NULL, 0, 0};
  int32_t start = 0, i, k;
  appendBytes(&table, "QLT1", 4);
  appendI32(&table, version);
  appendI32(&table, paper->rowCount);
  appendI32(&table, 0);
  for (i = 0; i < paper->rowCount; ++i) {
    const Row* row = &paper->rows[i];
    Text frame = {NULL, 0, 0};
    appendI32(&frame, row->page);
    appendU32(&frame, 0);
    appendI32(&frame, noFont);
    appendI32(&frame, start);
    appendF64(&frame, paper->pageHeight);
    appendF64(&frame, row->minX);
    appendF64(&frame, row->minY);
    appendF64(&frame, row->maxX);
    appendF64(&frame, row->maxY);
    appendF64(&frame, row->fontSize);
    appendI32(&frame, row->length);
    appendBytes(&frame, row->text, (size_t)row->length);
    appendI32(&frame, row->length);
    for (k = 0; k < row->length; ++k) appendI32(&frame, row->glyphs[k]);
    appendI32(&table, (int32_t)frame.length);
    appendBytes(&table, frame.data, frame.length);
    free(frame.data);
    start += row->length + 1;
  }
  return table;
}

/* Page groups for the two passes: [pages, rows of page 0, those rows, ...]. */
static int32_t* pageGroups(const Paper* paper, int32_t* count) {
  int32_t* groups = malloc(sizeof(int32_t) * (size_t)(1 + paper->pageCount + paper->rowCount));
  int32_t at = 0, page, row;
  if (groups == NULL) fail("allocate memory");
  groups[at++] = paper->pageCount;
  for (page = 0; page < paper->pageCount; ++page) {
    groups[at++] = paper->firstRowOfPage[page + 1] - paper->firstRowOfPage[page];
    for (row = paper->firstRowOfPage[page]; row < paper->firstRowOfPage[page + 1]; ++row) groups[at++] = row;
  }
  *count = at;
  return groups;
}

static int asks(int64_t lines, int32_t predicate, const int32_t* rows, int32_t count, const double* reals,
                int32_t realCount) {
  return quirela_lines_call_f64(lines, predicate, rows, count, reals, realCount) == 1;
}

static int opensCaption(const Row* row) {
  return strncmp(row->text, "Figure ", 7) == 0 || strncmp(row->text, "Table ", 6) == 0;
}

/* One record of the "QLP1" buffer: the equation cluster of a row, or 0. */
static int32_t clusterOf(Bytes pieces, int32_t row) {
  const size_t headerBytes = 8, recordBytes = 40, clusterOffset = 20;
  return i32At(pieces, headerBytes + recordBytes * (size_t)row + clusterOffset);
}

static int32_t roleOf(int64_t lines, const Paper* paper, Bytes pieces, int32_t row) {
  if (asks(lines, QUIRELA_PREDICATE_IS_TAKEN_BY_MARGIN_BAND, &row, 1, &paper->bodySize, 1)) {
    return QUIRELA_ROLE_HEADER_FOOTER;
  }
  if (asks(lines, QUIRELA_PREDICATE_IS_IN_MARGIN_BAND, &row, 1, NULL, 0) &&
      quirela_lines_call(lines, QUIRELA_PREDICATE_IS_PAGE_NUMBER_LINE, &row, 1) == 1) {
    return QUIRELA_ROLE_HEADER_FOOTER;
  }
  if (opensCaption(&paper->rows[row])) return QUIRELA_ROLE_CAPTION;
  if (clusterOf(pieces, row) != 0 || quirela_lines_call(lines, QUIRELA_PREDICATE_IS_DISPLAY_EQUATION, &row, 1) == 1) {
    return QUIRELA_ROLE_EQUATION;
  }
  return QUIRELA_ROLE_PARAGRAPH;
}

/* Gives role 1 to the running heads and feet that the roles missed, which a question for rows finds from the page
 * count and the role codes. */
static void findMissedRunningMatter(int64_t lines, Paper* paper, int32_t* codes) {
  int32_t* args = malloc(sizeof(int32_t) * (size_t)(paper->rowCount + 1));
  int32_t length = 0, i;
  Bytes rows;
  if (args == NULL) fail("allocate memory");
  args[0] = paper->pageCount;
  memcpy(args + 1, codes, sizeof(int32_t) * (size_t)paper->rowCount);
  rows = taken(quirela_lines_call_rows(lines, QUIRELA_PREDICATE_RUNNING_MATTER, args, paper->rowCount + 1, &length),
               &length, "find the running matter");
  for (i = 0; i < i32At(rows, 4); ++i) {
    const int32_t row = i32At(rows, 8 + sizeof(int32_t) * (size_t)i);
    codes[row] = paper->rows[row].role = QUIRELA_ROLE_HEADER_FOOTER;
  }
  printf("running heads and feet that the roles missed: %d\n", i32At(rows, 4));
  release(&rows);
  free(args);
}

/* Gives every row a role, runs both passes first, and measures the row spacing that paragraphs are judged by. */
static Bytes findRoles(int64_t pdf, Paper* paper) {
  Text table = lineTable(paper);
  int32_t groupCount = 0, length = 0, row;
  int32_t* groups = pageGroups(paper, &groupCount);
  int32_t* codes = malloc(sizeof(int32_t) * (size_t)paper->rowCount);
  const int64_t lines = quirela_lines_open(pdf, -1, bytesOf(&table), lengthOf(&table));
  Bytes bands, pieces, spacing;
  if (lines == 0) fail("open the line table");
  if (codes == NULL) fail("allocate memory");
  if (quirela_lines_count(lines) != paper->rowCount) fail("keep every row of the table");

  bands = taken(quirela_lines_learn_bands(lines, groups, groupCount, &length), &length, "learn the margin bands");
  pieces =
      taken(quirela_lines_mark_pieces(lines, groups, groupCount, paper->bodySize, &length), &length, "mark the pieces");
  for (row = 0; row < paper->rowCount; ++row) codes[row] = paper->rows[row].role = roleOf(lines, paper, pieces, row);
  printf("%d pages, %d lines; learned head reach %g\n", paper->pageCount, paper->rowCount, f64At(bands, 4));
  findMissedRunningMatter(lines, paper, codes);
  spacing = taken(quirela_lines_spacing(lines, codes, paper->rowCount, &length), &length, "measure the row spacing");

  quirela_lines_close(lines);
  release(&bands);
  release(&pieces);
  free(codes);
  free(groups);
  free(table.data);
  return spacing;
}

/* ---- Reading mode ---- */

static const char* kindOf(int32_t role) {
  switch (role) {
    case QUIRELA_ROLE_HEADING: return "heading";
    case QUIRELA_ROLE_HEADER_FOOTER: return "headerFooter";
    case QUIRELA_ROLE_CAPTION: return "caption";
    case QUIRELA_ROLE_EQUATION: return "equation";
    default: return "paragraph";
  }
}

static void appendQuad(Text* json, const Row* row) {
  appendf(json, "{\"page\":%d,\"top_left\":{\"x\":%.2f,\"y\":%.2f},\"bottom_right\":{\"x\":%.2f,\"y\":%.2f}}",
          row->page + 1, row->minX, row->maxY, row->maxX, row->minY);
}

/* One block for each line: a real host gathers lines into blocks with the paragraph questions. */
static Text documentModel(const Paper* paper) {
  Text json = {NULL, 0, 0};
  int32_t row;
  appendf(&json,
          "{\"fileId\":\"host\",\"schemaVersion\":1,\"source\":\"heuristic\",\"builtAt\":\"2025-01-01T00:00:00Z\","
          "\"outline\":[],\"citationMentions\":[],\"blocks\":[");
  for (row = 0; row < paper->rowCount; ++row) {
    appendf(&json, "%s{\"id\":\"line-%d\",\"kind\":\"%s\",\"readingOrder\":%d,\"text\":", row ? "," : "", row,
            kindOf(paper->rows[row].role), row);
    appendQuoted(&json, paper->rows[row].text, (size_t)paper->rows[row].length);
    appendf(&json, ",\"lineMap\":[],\"sectionPath\":[],\"quads\":[");
    appendQuad(&json, &paper->rows[row]);
    appendf(&json, "]}");
  }
  appendf(&json, "]}");
  return json;
}

/* The first reading row of kind `type`, as a C string from its opening brace on. */
static const char* firstRowOf(const char* prepared, const char* type) {
  char needle[64];
  const char* kind;
  snprintf(needle, sizeof needle, "\"kind\":{\"type\":\"%s\"", type);
  kind = strstr(prepared, needle);
  if (kind == NULL) fail("find a paragraph in reading mode");
  while (kind > prepared && *kind != '{') --kind;
  return kind;
}

/* ---- Ink ---- */

static const char* twoPoints = "[{\"x\":72,\"y\":90,\"t\":0,\"p\":1},{\"x\":140,\"y\":92,\"t\":0.2,\"p\":1}]";

static Bytes withPageStroke(Bytes ink, const char* color) {
  Text params = {NULL, 0, 0};
  int32_t length = 0;
  Bytes result;
  appendf(&params, "{\"pageIndex\":0,\"color\":\"%s\",\"points\":%s}", color, twoPoints);
  result = taken(quirela_ink_add_stroke(ink.data, ink.length, bytesOf(&params), lengthOf(&params), &length), &length,
                 "add a stroke");
  free(params.data);
  return result;
}

/* ---- The roads ---- */

/* Lays the paper out, writes a stroke into the bucket of its first paragraph, and has the stroke placed again. */
static Bytes readingMode(const Paper* paper) {
  Text model = documentModel(paper), basisParams = {NULL, 0, 0}, strokeParams = {NULL, 0, 0}, request = {NULL, 0, 0};
  int32_t length = 0;
  Bytes prepared =
      taken(quirela_reading_prepare(bytesOf(&model), lengthOf(&model), &length), &length, "prepare reading mode");
  Bytes audit =
      taken(quirela_reading_audit(bytesOf(&model), lengthOf(&model), NULL, 0, &length), &length, "audit the structure");
  char* rows = terminated(prepared);
  const char* paragraph = firstRowOf(rows, "paragraph");
  const char* bucket = valueOf(paragraph, "inkBucket");
  const char* identity = valueOf(paragraph, "inkIdentityJson");
  const char* blockId = valueOf(paragraph, "sourceBlockID");
  const char* text = valueOf(paragraph, "text");
  const size_t bucketLength = strspn(bucket, "0123456789");
  Bytes basis, ink, withReadingStroke, placed;
  const char* basisText;
  char* written;
  char* report;

  printf("reading mode: %lu rows, %lu of them pages shown whole\n",
         (unsigned long)occurrences(rows, "\"logicalPosition\""),
         (unsigned long)occurrences(rows, "\"type\":\"pageImage\""));

  appendf(&basisParams, "{\"blockID\":");
  appendBytes(&basisParams, blockId, stringTokenLength(blockId));
  appendf(&basisParams, ",\"text\":");
  appendBytes(&basisParams, text, stringTokenLength(text));
  appendf(&basisParams, ",\"fullIdentity\":");
  appendBytes(&basisParams, identity, stringTokenLength(identity));
  appendf(&basisParams, "}");
  basis = taken(quirela_ink_written_basis(bytesOf(&basisParams), lengthOf(&basisParams), &length), &length,
                "make the basis of a bucket");
  written = terminated(basis);

  appendf(&strokeParams, "{\"bucket\":");
  appendBytes(&strokeParams, bucket, bucketLength);
  appendf(&strokeParams, ",\"points\":%s,\"identity\":", twoPoints);
  appendBytes(&strokeParams, identity, stringTokenLength(identity));
  basisText = valueOf(written, "basis");
  {
    appendf(&strokeParams, ",\"basis\":");
    if (basisText != NULL && *basisText == '"') {
      appendBytes(&strokeParams, basisText, stringTokenLength(basisText));
    } else {
      appendf(&strokeParams, "null");
    }
  }
  appendf(&strokeParams, "}");
  ink = taken(quirela_ink_empty((const uint8_t*)"host", 4, &length), &length, "make an ink document");
  withReadingStroke = taken(
      quirela_ink_add_reading_stroke(ink.data, ink.length, bytesOf(&strokeParams), lengthOf(&strokeParams), &length),
      &length, "add a stroke in reading mode");

  /* The same block as before, and the stroke on its first character: the stored basis proves that it is still there. */
  appendf(&request, "{\"document\":{\"blocks\":[{\"id\":");
  appendBytes(&request, blockId, stringTokenLength(blockId));
  appendf(&request, ",\"kind\":\"p\",\"page\":1,\"lastPage\":1,\"order\":0,\"text\":");
  appendBytes(&request, text, stringTokenLength(text));
  appendf(&request, "}]},\"buckets\":[{\"number\":\"");
  appendBytes(&request, bucket, bucketLength);
  appendf(&request, "\",\"identity\":");
  appendBytes(&request, identity, stringTokenLength(identity));
  if (basisText != NULL && *basisText == '"') {
    appendf(&request, ",\"wireBasis\":");
    appendBytes(&request, basisText, stringTokenLength(basisText));
  }
  appendf(&request, ",\"strokes\":[{\"index\":0,\"anchor\":0}]}]}");
  placed = taken(quirela_ink_place(bytesOf(&request), lengthOf(&request), &length), &length, "place the ink");
  report = terminated(placed);
  printf("placement: %ld placed, %ld unplaced\n", strtol(valueOf(report, "drawnCount"), NULL, 10),
         strtol(valueOf(report, "unplacedCount"), NULL, 10));

  free(report);
  free(written);
  free(rows);
  free(model.data);
  free(basisParams.data);
  free(strokeParams.data);
  free(request.data);
  release(&placed);
  release(&ink);
  release(&basis);
  release(&audit);
  release(&prepared);
  return withReadingStroke;
}

/* Highlights a line, comments on it and takes that back; then syncs the highlight and backs everything up. */
static void annotations(const Paper* paper, Bytes ink) {
  const Row* row = &paper->rows[paper->rowCount / 2];
  Text params = {NULL, 0, 0};
  int32_t length = 0;
  Bytes empty =
      taken(quirela_annotations_empty((const uint8_t*)"host", 4, &length), &length, "make an annotation document");
  Bytes highlighted, commented, undone, merged, deletes, pushes, body, confirmed, archive, restored;
  char *document, *pending, *sent;
  char localId[64];
  const char* id;

  appendf(&params, "{\"actorDisplayName\":\"Host\",\"text\":");
  appendQuoted(&params, row->text, (size_t)row->length);
  appendf(&params, ",\"positions\":[");
  appendQuad(&params, row);
  appendf(&params, "]}");
  highlighted = taken(quirela_annotations_add(empty.data, empty.length, bytesOf(&params), lengthOf(&params), &length),
                      &length, "add a highlight");
  document = terminated(highlighted);
  id = valueOf(document, "id");
  if (id == NULL || stringTokenLength(id) >= sizeof localId) fail("find the id of the highlight");
  memcpy(localId, id, stringTokenLength(id));
  localId[stringTokenLength(id)] = '\0';
  free(document);

  params.length = 0;
  appendf(&params, "{\"localId\":%s,\"text\":\"Read again\",\"actorDisplayName\":\"Host\"}", localId);
  commented = taken(quirela_annotations_update_text(highlighted.data, highlighted.length, bytesOf(&params),
                                                    lengthOf(&params), &length),
                    &length, "comment on the highlight");
  params.length = 0;
  appendf(&params, "{\"action\":\"undid\",\"actorDisplayName\":\"Host\"}");
  undone = taken(quirela_annotations_revert(commented.data, commented.length, highlighted.data, highlighted.length,
                                            bytesOf(&params), lengthOf(&params), &length),
                 &length, "undo the comment");
  document = terminated(undone);
  printf("annotations: %lu in the log after an undo\n", (unsigned long)occurrences(document, "\"action\""));
  free(document);

  /* A first sync: the service holds nothing yet, so the highlight is to be created there. */
  merged = taken(quirela_sync_merge_remote(undone.data, undone.length, (const uint8_t*)"[]", 2, &length), &length,
                 "merge an empty pull");
  document = terminated(merged);
  release(&merged);
  {
    const char* inner = valueOf(document, "doc");
    /* `doc` is a JSON string that holds the document; a real host decodes it with its JSON library. */
    if (inner == NULL || strncmp(inner, "\"{", 2) != 0) fail("find the merged document");
  }
  free(document);
  deletes = taken(quirela_sync_plan_deletes(undone.data, undone.length, (const uint8_t*)"[]", 2, &length), &length,
                  "plan the deletions");
  pushes = taken(quirela_sync_pending_pushes(undone.data, undone.length, &length), &length, "list the pushes");
  pending = terminated(pushes);
  params.length = 0;
  appendf(&params, "{\"localId\":%s,\"documentId\":\"PARENT12\"}", localId);
  body = taken(quirela_sync_create_body(undone.data, undone.length, bytesOf(&params), lengthOf(&params), &length),
               &length, "write the body of a create");
  sent = terminated(body);
  params.length = 0;
  appendf(&params, "{\"op\":\"markSynced\",\"localId\":%s,\"remoteId\":\"ANNOT123\"}", localId);
  confirmed = taken(quirela_sync_apply(undone.data, undone.length, bytesOf(&params), lengthOf(&params), &length),
                    &length, "confirm the create");
  printf("sync: %s, sent as %.40s...\n", pending, sent);

  params.length = 0;
  appendf(&params, "{\"title\":\"Host\"}");
  archive = taken(quirela_archive_make(undone.data, undone.length, bytesOf(&params), lengthOf(&params), ink.data,
                                       ink.length, &length),
                  &length, "make an archive");
  params.length = 0;
  appendf(&params, "{\"bindToZotero\":false}");
  restored = taken(quirela_archive_apply(empty.data, empty.length, archive.data, archive.length, bytesOf(&params),
                                         lengthOf(&params), &length),
                   &length, "restore the archive");
  printf("archive: %d bytes, restored to %d\n", archive.length, restored.length);

  free(sent);
  free(pending);
  free(params.data);
  release(&restored);
  release(&archive);
  release(&confirmed);
  release(&body);
  release(&pushes);
  release(&deletes);
  release(&undone);
  release(&commented);
  release(&highlighted);
  release(&empty);
}

/* Two devices write apart, then each merges the other's document into its own. */
static void inkSync(Bytes readingInk) {
  Bytes shared = withPageStroke(readingInk, "#000000");
  Bytes phone = withPageStroke(shared, "#ff0000");
  Bytes tablet = withPageStroke(shared, "#0000ff");
  int32_t length = 0;
  Bytes onPhone = taken(quirela_merge_ink_round(phone.data, phone.length, tablet.data, tablet.length, &length), &length,
                        "merge the tablet's ink");
  Bytes onTablet = taken(quirela_merge_ink_round(tablet.data, tablet.length, phone.data, phone.length, &length),
                         &length, "merge the phone's ink");
  Bytes compared =
      taken(quirela_ink_same_content(onPhone.data, onPhone.length, onTablet.data, onTablet.length, &length), &length,
            "compare the merges");
  char* answer = terminated(compared);
  char* merged = terminated(onPhone);
  if (strncmp(valueOf(answer, "sameContent"), "true", 4) != 0) fail("merge the same ink on both devices");
  printf("ink: %lu strokes on each device after the merge\n", (unsigned long)occurrences(merged, "\"points\""));
  free(merged);
  free(answer);
  release(&compared);
  release(&onTablet);
  release(&onPhone);
  release(&tablet);
  release(&phone);
  release(&shared);
}

int main(int argc, char** argv) {
  int64_t pdf;
  Paper paper;
  Bytes spacing, ink;
  int32_t row;
  if (argc != 2) {
    fprintf(stderr, "usage: host file.pdf\n");
    return 2;
  }
  pdf = quirela_pdf_open_path((const uint8_t*)argv[1], (int32_t)strlen(argv[1]));
  if (pdf == 0) fail("open the file: it is missing, not a PDF, beyond repair or needs a password");
  printf("library %d.%d.%d\n", QUIRELA_VERSION_MAJOR, QUIRELA_VERSION_MINOR, QUIRELA_VERSION_PATCH);

  paper = readPaper(pdf);
  spacing = findRoles(pdf, &paper);
  quirela_pdf_close(pdf);
  printf("row spacing: %d sizes\n", i32At(spacing, 4));
  release(&spacing);

  ink = readingMode(&paper);
  annotations(&paper, ink);
  inkSync(ink);
  release(&ink);

  for (row = 0; row < paper.rowCount; ++row) {
    free(paper.rows[row].text);
    free(paper.rows[row].glyphs);
  }
  free(paper.rows);
  free(paper.firstRowOfPage);
  return 0;
}
