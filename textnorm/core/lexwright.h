/* Lexwright's plain C interface: written text to spoken words and back, in seven languages.
 *
 * Text arguments are NUL-terminated UTF-8, borrowed for the call. Text results are new
 * NUL-terminated UTF-8 strings owned by the caller, released with lexw_free_string and nothing
 * else. A NULL argument, an argument that is not valid UTF-8, or a result holding a zero byte gives
 * NULL (0 from lexw_remove_rule; lexw_add_rule does nothing). Languages are "en", "de", "es", "fr",
 * "hi", "ja", "zh", compared byte for byte. Every entry may be called from any thread.
 *
 * Limits: lexw_tn_fst returns a text longer than 8192 bytes unchanged and speaks a shorter one
 * whole, in time and memory that grow in proportion to its length; it speaks each token from at
 * most 256 of its candidate forms, so that no input can exhaust time or memory.
 *
 * The rule-based entries give text that no rule recognises back trimmed (single texts) or re-joined
 * token by token with single blanks (sentences). The sentence entries try at most 64 tokens as one
 * span: a larger maximum span is read as 64, so a longer run is read in pieces of 64 tokens. They
 * read texts of at most LEXW_MAX_SENTENCE_BYTES bytes and return NULL for a longer one.
 */
#ifndef LEXWRIGHT_H
#define LEXWRIGHT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LEXW_API __attribute__((visibility("default")))

/* The version of this header, the same as the library's (lexw_version) and its packages'. */
#define LEXW_VERSION_MAJOR 1
#define LEXW_VERSION_MINOR 0
#define LEXW_VERSION_PATCH 0

/* The longest text, in bytes, the sentence entries read (lexw_normalize_sentence*,
 * lexw_tn_normalize_sentence*); a longer one gives NULL. */
#define LEXW_MAX_SENTENCE_BYTES 65536

/* The longest result, in bytes, of the spoken-to-written sentence entries (lexw_normalize_sentence*):
 * a reading that would be longer gives NULL. lexw_add_rule adds no written form longer than this. */
#define LEXW_MAX_RESULT_BYTES 1048576

/* Written to spoken with the language's embedded grammars; NULL for any other language. */
LEXW_API char* lexw_tn_fst(const char* text, const char* language);
/* Releases a string returned by this library; NULL is ignored. */
LEXW_API void lexw_free_string(char* text);
/* "1.0.0", static: never released. */
LEXW_API const char* lexw_version(void);

/* Spoken to written, English: custom rules first, then the hand-written rules. Flags are on when
 * not zero (aviation: numbers read digit by digit; lone second: the word "second" alone is not an
 * ordinal). The sentence entries try spans of up to 16 tokens, or the span given (0 means 16).
 * lexw_normalize_sentence_lang: "de", "es", "fr" as English, with their own rules; "hi", "ja", "zh"
 * rewrite the whole text at once; any other value reads as English. */
LEXW_API char* lexw_normalize(const char* text);
LEXW_API char* lexw_normalize_with_options(const char* text, int32_t aviation_numbers, int32_t keep_lone_second);
LEXW_API char* lexw_normalize_sentence(const char* text);
LEXW_API char* lexw_normalize_sentence_with_options(const char* text, int32_t aviation_numbers, uint32_t max_span,
                                                    int32_t keep_lone_second);
LEXW_API char* lexw_normalize_sentence_lang(const char* text, const char* language);

/* Written to spoken with the hand-written rules; an unknown language reads as English. The
 * sentence entries try spans of up to 16 tokens, or the span given (0 means 1). */
LEXW_API char* lexw_tn_normalize(const char* text);
LEXW_API char* lexw_tn_normalize_lang(const char* text, const char* language);
LEXW_API char* lexw_tn_normalize_sentence(const char* text);
LEXW_API char* lexw_tn_normalize_sentence_with_max_span(const char* text, uint32_t max_span);
LEXW_API char* lexw_tn_normalize_sentence_lang(const char* text, const char* language);
LEXW_API char* lexw_tn_normalize_sentence_with_max_span_lang(const char* text, const char* language,
                                                             uint32_t max_span);

/* Custom spoken-to-written rules, process-wide, consulted by English, German, Spanish and French.
 * A spoken form of more than 64 tokens is not added (no span that long is ever tried), nor a written
 * form of more than LEXW_MAX_RESULT_BYTES bytes. */
LEXW_API void lexw_add_rule(const char* spoken, const char* written);
LEXW_API int32_t lexw_remove_rule(const char* spoken);
LEXW_API void lexw_clear_rules(void);
LEXW_API uint32_t lexw_rule_count(void);

#ifdef __cplusplus
}
#endif

#endif /* LEXWRIGHT_H */
