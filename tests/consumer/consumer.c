/* A C99 host of the installed library. The translation key goes through ICU and BoringSSL, the document through the
 * JSON reader. */

#include <quirela/quirela.h>
#include <stdio.h>
#include <string.h>

static int printed(uint8_t* block, const int32_t* length) {
  if (block == NULL) return 0;
  printf("%.*s\n", (int)*length, (const char*)block);
  quirela_free(block);
  return 1;
}

int main(void) {
  const char* text = "Caf\xC3\xA9 society";
  const char* document =
      "{\"schema\":2,\"fileId\":\"f\",\"updatedAt\":\"2025-01-01T00:00:00Z\",\"pdf\":[],\"reading\":[],\"tombstones\":{"
      "}}";
  int32_t length = 0;
  if (!printed(quirela_translation_key((const uint8_t*)text, (int32_t)strlen(text), &length), &length)) return 1;
  if (!printed(quirela_ink_load((const uint8_t*)document, (int32_t)strlen(document), &length), &length)) return 1;
  return quirela_pdf_open((const uint8_t*)text, (int32_t)strlen(text)) == 0 ? 0 : 1;
}
