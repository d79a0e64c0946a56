/* A C program that uses Lexwright as installed: written to spoken, then spoken to written. */
#include <lexwright.h>
#include <stdio.h>

static int print(char* text) {
  if (!text) return 1;
  puts(text);
  lexw_free_string(text);
  return 0;
}

int main(void) {
  int failed = print(lexw_tn_normalize_lang("123", "en"));
  failed |= print(lexw_tn_fst("on 5 May", "en")); /* the grammars travel inside the library */
  failed |= print(lexw_normalize_sentence_lang("I have twelve apples", "en"));
  return failed;
}
