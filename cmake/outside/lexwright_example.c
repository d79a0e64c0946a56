/* Lexwright from C: one sentence in English and in German, written to spoken and back.
 *
 *   cc example.c $(pkg-config --cflags --libs lexwright)
 *
 * Every result is a new string the caller releases with lexw_free_string; NULL means the text or
 * the language was refused. */
#include <lexwright.h>
#include <stdio.h>

static int show(const char* label, char* text) {
  if (!text) {
    fprintf(stderr, "%s: refused\n", label);
    return 1;
  }
  printf("%s: %s\n", label, text);
  lexw_free_string(text);
  return 0;
}

int main(void) {
  int failed = 0;
  printf("Lexwright %d.%d.%d (library %s)\n", LEXW_VERSION_MAJOR, LEXW_VERSION_MINOR, LEXW_VERSION_PATCH,
         lexw_version());
  failed |= show("en", lexw_tn_normalize_sentence_lang("I paid $12 on 5 May", "en"));
  failed |= show("de", lexw_tn_normalize_sentence_lang("Ich habe 12 Äpfel gekauft", "de"));
  failed |= show("en back", lexw_normalize_sentence_lang("I have twelve apples", "en"));
  failed |= show("de back", lexw_normalize_sentence_lang("ich habe zwölf äpfel", "de"));
  return failed;
}
